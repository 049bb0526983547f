/*
 * Runs Net::Manager and the redirect rules against servers started inside the test, checking what
 * is fetched, how much of it is held and where a redirect may lead. Most tests send a request,
 * wait for finished and then judge the reply by its error and by Net::refusal(), which tells a
 * deliberate stop from an ordinary network failure. For the redirect and host tests,
 * writeHostsIni() first assigns a base address to a role, and the code then measures URLs against
 * that role. The manager leaves redirects to its caller: followRedirect() judges a finished reply
 * and hands back the next request to send.
 */
#include "shell/core/NetworkManager.h"
#include "tests/support/EndlessServer.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can record the reply pointer carried by the manager's finished signal only if its
    // type is registered.
    void initTestCase() { qRegisterMetaType<QNetworkReply *>(); }
    void init() { TestSupport::cleanWorkingDirectory(); }

    // In the chunked rows the client learns the size just by receiving, while the last row states
    // a huge length up front. The kind travels as an int and is cast back in the test.
    void endlessReplyIsCutAtItsCap_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<int>("kind");
        QTest::newRow("chunked page") << false << int(Net::BodyKind::Page);
        QTest::newRow("chunked json") << false << int(Net::BodyKind::Json);
        QTest::newRow("chunked picture") << false << int(Net::BodyKind::Picture);
        QTest::newRow("announced 3 GB") << true << int(Net::BodyKind::Json);
    }

    // An endless reply ends as an error once it passes its kind's cap, holding
    // no more than that.
    void endlessReplyIsCutAtItsCap()
    {
        QFETCH(bool, announceLength);
        QFETCH(int, kind);
        EndlessServer server;
        Net::Manager manager(Net::BodyKind::Page);
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        QNetworkRequest request{
            QUrl(server.base(announceLength ? "announced" : "chunked") + QStringLiteral("/x"))};
        // The manager was made for pages; the kind set on the request has to win over that. It
        // must be set before get(), which works from the request as it is then.
        Net::setBodyKind(request, Net::BodyKind(kind));
        QNetworkReply *reply = manager.get(request);
        // The largest amount seen waiting in the reply. Nothing reads from it during the transfer,
        // so bytesAvailable() grows with all that has arrived.
        qint64 held = 0;
        connect(reply, &QNetworkReply::readyRead, this,
                [&] { held = qMax(held, reply->bytesAvailable()); });

        QVERIFY(finished.wait(20000));
        const qint64 cap = Net::bodyCap(Net::BodyKind(kind));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        // An error alone could be a dropped connection; a non-empty refusal shows that the cap
        // ended the reply.
        QVERIFY(!Net::refusal(reply).isEmpty());
        // Cut where it passed the cap: one block of the server at most beyond it.
        QVERIFY2(held <= cap + 128 * 1024, qPrintable(QString::number(held)));
        QVERIFY(reply->bytesAvailable() <= cap + 128 * 1024);
        // Without an announced length the cap can be noticed only after more than that has
        // arrived. An announced length may be refused before the body comes, so that row is
        // exempt.
        if (!announceLength)
            QVERIFY(server.bytesSent() > cap);
        reply->deleteLater();
    }

    void answerWithinItsCapIsRead()
    {
        TestHttpServer server;
        // Ten bytes under the JSON cap. The content is filler and not valid JSON, since the
        // manager looks at size and not at meaning.
        const QByteArray body(Net::kJsonBodyCap - 10, 'j');
        server.route("GET", "/ok", ScriptedReply::json(body));
        Net::Manager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/ok")));
        // Attaching the spy after get() is early enough: the answer arrives through the event
        // loop, which first runs inside wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), body);
        // A reply that stops moving ends, however its owner waits.
        QCOMPARE(reply->request().transferTimeout(), Net::kTransferTimeoutMs);
        delete reply;
    }

    // %PATH% becomes the path of a real, readable file. A file URL that got through would
    // therefore return its content and not fail for want of a file.
    void onlyWebSchemesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file://%PATH%");
        QTest::newRow("file with host") << QStringLiteral("file://localhost%PATH%");
        QTest::newRow("data") << QStringLiteral("data:text/plain,secret");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:9/x");
        QTest::newRow("smb") << QStringLiteral("smb://attacker.example/share/setup.exe");
        QTest::newRow("qrc") << QStringLiteral("qrc:/x%PATH%");
    }

    // A server-chosen URL in any other scheme fails at once, and nothing of it is read.
    void onlyWebSchemesAreFetched()
    {
        QFETCH(QString, url);
        QTemporaryDir dir;
        const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
        QFile secret(secretPath);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();

        Net::Manager manager;
        // Placed before get(), so the refusal is recorded however early it is reported.
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(url.replace(QStringLiteral("%PATH%"), secretPath))));
        QVERIFY(finished.wait());
        // The refused request must still finish through the normal signal, with the very reply
        // that get() returned, so callers need no special path.
        QCOMPARE(finished.first().first().value<QNetworkReply *>(), reply);
        // This particular error shows that the scheme was turned down; a file that was tried and
        // not found would give another.
        QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
        QVERIFY(!Net::refusal(reply).isEmpty());
        QCOMPARE(reply->readAll(), QByteArray());
        delete reply;
    }

    // %HOME%, %FOREIGN% and %HOSTPORT% are filled in by the test, as the servers' addresses aren't
    // known until they run. In the last row the home address stands before the @, which makes it
    // user info; the host is what follows.
    void redirectsAreFollowedOnlyHome_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same host, path") << QByteArray("/next") << true;
        QTest::newRow("same host, full") << QByteArray("%HOME%/next") << true;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
        QTest::newRow("file, named pipe") << QByteArray("file:///tmp/fifo") << false;
        QTest::newRow("data") << QByteArray("data:text/html,x") << false;
        QTest::newRow("foreign port") << QByteArray("%FOREIGN%/next") << false;
        QTest::newRow("foreign host") << QByteArray("http://attacker.example/next") << false;
        QTest::newRow("host in user info")
            << QByteArray("http://%HOSTPORT%@attacker.example/") << false;
    }

    void redirectsAreFollowedOnlyHome()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        TestHttpServer home;
        TestHttpServer foreign;
        // Just the first server gets a role. The second is equally reachable, so a refusal of it
        // rests on the rule and not on a failed connection.
        TestSupport::writeHostsIni({{HostRole::NeteaseWeb, home.baseUrl()}});
        location.replace("%HOME%", home.baseUrl().toUtf8())
            .replace("%FOREIGN%", foreign.baseUrl().toUtf8())
            .replace("%HOSTPORT%", QUrl(home.baseUrl()).authority().toUtf8());
        ScriptedReply moved = ScriptedReply::withStatus(302);
        moved.headers << qMakePair(QByteArray("Location"), location);
        home.route("GET", "/start", moved);

        Net::Manager manager(Net::BodyKind::Page);
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(home.baseUrl() + "/start")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        const Net::Redirect redirect =
            Net::followRedirect(reply, HostRoles::ofParty(Party::Netease));
        // True for refused targets too: redirects says that the reply points elsewhere, allowed()
        // whether one may go there.
        QVERIFY(redirect.redirects);
        QCOMPARE(redirect.allowed(), followed);
        if (followed)
            QCOMPARE(redirect.next.url(), QUrl(home.baseUrl() + "/next"));
        else
            QVERIFY(!redirect.refusedBecause.isEmpty());
        delete reply;
    }

    // A chain that keeps redirecting is given up after the hop limit.
    void redirectChainHasAHopLimit()
    {
        TestHttpServer home;
        TestSupport::writeHostsIni({{HostRole::YygWeb, home.baseUrl()}});
        ScriptedReply moved = ScriptedReply::withStatus(302);
        moved.headers << qMakePair(QByteArray("Location"), QByteArray("/loop"));
        home.route("GET", "/loop", moved);

        Net::Manager manager(Net::BodyKind::Page);
        QNetworkRequest request{QUrl(home.baseUrl() + "/loop")};
        int hops = 0;
        // Each round sends redirect.next itself and not a new request for the same URL, as that is
        // all the loop hands on from one hop to the next.
        for (;;) {
            // Frees the reply at the end of each round; by then the next request has been copied
            // out of the redirect.
            std::unique_ptr<QNetworkReply> reply(manager.get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            QVERIFY(finished.wait());
            const Net::Redirect redirect =
                Net::followRedirect(reply.get(), HostRoles::ofParty(Party::Yyg));
            QVERIFY(redirect.redirects);
            if (!redirect.allowed())
                break;
            request = redirect.next;
            // Also ends the loop should the limit fail to apply, since the server would go on
            // redirecting forever.
            QVERIFY(++hops <= Net::kMaxRedirectHops);
        }
        QCOMPARE(hops, Net::kMaxRedirectHops);
        // One request starts the chain and each followed hop adds one. With a limit of 2 there
        // would be three requests, the third answer being the one refused.
        QCOMPARE(home.requestCount(), Net::kMaxRedirectHops + 1);
    }

    // The scheme may rise from http to https, and letter case in the host is ignored, but an
    // explicit port must agree. h.example.evil begins with the allowed host and x.h.example ends
    // with it, so comparing just the start or the end would let one of them in.
    void roleHostsMatch_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("on");
        QTest::newRow("same") << "http://h.example:81"
                              << "http://h.example:81/a" << true;
        QTest::newRow("case") << "http://h.example"
                              << "http://H.EXAMPLE/a" << true;
        QTest::newRow("https upgrade") << "http://h.example"
                                       << "https://h.example/a" << true;
        QTest::newRow("other port") << "http://h.example:81"
                                    << "http://h.example:82/a" << false;
        QTest::newRow("other host") << "http://h.example"
                                    << "http://h.example.evil/a" << false;
        QTest::newRow("sub host") << "http://h.example"
                                  << "http://x.h.example/a" << false;
        QTest::newRow("ftp") << "http://h.example"
                             << "ftp://h.example/a" << false;
        QTest::newRow("file") << "http://h.example"
                              << "file://h.example/a" << false;
    }

    void roleHostsMatch()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QFETCH(bool, on);
        TestSupport::writeHostsIni({{HostRole::VendorWeb, base}});
        QCOMPARE(Net::isOnRoles(QUrl(url), {HostRole::VendorWeb}), on);
        // The address belongs to VendorWeb alone, so asking for another role must fail even when
        // the URL matches.
        QVERIFY(!Net::isOnRoles(QUrl(url), {HostRole::NeteaseWeb}));
    }
};

QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
