#include "accounts/PlatformSession.h"
#include "shell/core/LogHandler.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

QSharedPointer<NetworkCookie> sourceWith(const QList<QNetworkCookie> &cookies)
{
    auto source = QSharedPointer<NetworkCookie>::create();
    source->setCookies(cookies);
    return source;
}

} // namespace

class TestPlatformSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogHandler::install();
        qRegisterMetaType<QNetworkReply *>();
    }
    void init() { TestSupport::cleanWorkingDirectory(); }

    // What the platform handed the own store stays while reloads are held; the reload
    // asked for meanwhile happens when they are released, and only then.
    void heldReloadWaitsForRelease()
    {
        const QNetworkCookie login = loopbackCookie("OTOKEN", "login-token-5a6b7c8d");
        const QNetworkCookie given = loopbackCookie("CASHIER_TOKEN", "cashier-given-1c2d3e4f");
        PlatformSession session;
        session.setCookieSource(sourceWith({login}));
        QCOMPARE(session.cookieStore()->getCookies(), QList<QNetworkCookie>{login});

        session.holdReloads(true);
        session.cookieStore()->setCookies({login, given});
        session.reloadCookies();
        QVERIFY(session.cookieStore()->getCookies().contains(given));
        session.holdReloads(true);
        QVERIFY(session.cookieStore()->getCookies().contains(given));
        session.holdReloads(false);
        QCOMPARE(session.cookieStore()->getCookies(), QList<QNetworkCookie>{login});

        // Released without a reload asked for: the store stays as it is.
        session.holdReloads(true);
        session.cookieStore()->setCookies({login, given});
        session.holdReloads(false);
        QVERIFY(session.cookieStore()->getCookies().contains(given));
    }

    // A reply still running when the manager is renewed reaches neither the session's
    // listeners nor its store; the renewed manager carries the store, and the old one goes.
    void renewedManagerDropsOldReplies()
    {
        TestHttpServer server;
        ScriptedReply slow =
            withCookie(ScriptedReply::ok("late"), "LATE=written-by-a-retired-manager");
        slow.delayMs = 300;
        server.route("GET", "/slow", slow);
        server.route("GET", "/echo", ScriptedReply::ok("echo"));

        PlatformSession session;
        session.setCookieSource(sourceWith({loopbackCookie("OTOKEN", "login-token-5a6b7c8d")}));
        QSignalSpy finished(&session, &PlatformSession::finished);
        QSignalSpy reset(&session, &PlatformSession::networkReset);
        QPointer<QNetworkAccessManager> old(session.manager());
        QPointer<QNetworkReply> late =
            session.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/slow"))));
        QVERIFY(server.waitForRequests(1));
        session.resetNetwork();
        QCOMPARE(reset.size(), 1);
        QVERIFY(session.manager() != old);

        QVERIFY(TestSupport::waitFor([&] { return old.isNull(); }));
        QCOMPARE(finished.size(), 0);
        for (const QNetworkCookie &c : session.cookieStore()->getCookies())
            QVERIFY2(c.name() != "LATE", c.value().constData());

        session.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/echo"))));
        QVERIFY(TestSupport::waitFor([&] { return finished.size() == 1; }));
        QCOMPARE(server.requests().last().header("Cookie"),
                 QByteArray("OTOKEN=login-token-5a6b7c8d"));
    }

    // A job's own manager over the session's store sends its cookies; released, it
    // sends none and stores nothing more there.
    void renewedJobManagerSharesStore()
    {
        TestHttpServer server;
        server.route("GET", "/set",
                     withCookie(ScriptedReply::ok("set"), "GIVEN=value-of-the-platform"));
        server.route("GET", "/echo", ScriptedReply::ok("echo"));
        PlatformSession session;
        session.setCookieSource(sourceWith({loopbackCookie("OTOKEN", "login-token-5a6b7c8d")}));
        QObject owner;
        QNetworkAccessManager *own = session.renewManager(nullptr, &owner);
        QCOMPARE(own->parent(), &owner);
        QNetworkReply *reply =
            own->get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/set"))));
        QVERIFY(TestSupport::waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(server.requests().last().header("Cookie"),
                 QByteArray("OTOKEN=login-token-5a6b7c8d"));
        QCOMPARE(lastCookieValue(session.cookieStore()->getCookies(), "GIVEN"),
                 QStringLiteral("value-of-the-platform"));

        PlatformSession::release(own);
        reply = own->get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/echo"))));
        QVERIFY(TestSupport::waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(server.requests().last().header("Cookie"), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestPlatformSession)
#include "tst_platformsession.moc"
