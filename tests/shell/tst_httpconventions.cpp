/*
 * Checks what the Http helpers put on the wire by sending real requests to a test server in this
 * program and reading back what it recorded. Tests that go by role first point that role at the
 * server through hosts.ini and then build the URL from HostRoles. fetch() sends a request and
 * waits for its end, after which the recorded requests can be compared with what was meant. The
 * form and prefix tests need no server. The last test runs the same exchange over TLS, before and
 * after the authority is configured.
 */
#include "shell/core/HttpConventions.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Sends one request and waits up to ten seconds for it to finish. A null body means GET; a given
// one, even if empty, means POST. The reply's error goes to the caller through error, if given,
// since the returned bytes alone do not tell a failure from an empty answer.
QByteArray fetch(QNetworkAccessManager &manager, const QNetworkRequest &request,
                 const QByteArray *body = nullptr, QNetworkReply::NetworkError *error = nullptr)
{
    QNetworkReply *reply = body ? manager.post(request, *body) : manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy sees signals sent after it was made. For a reply that had finished before, wait()
    // would sit out the full ten seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    if (error)
        *error = reply->error();
    const QByteArray data = reply->readAll();
    // The bytes have been read out by now, so the reply may go once an event loop gets to it.
    reply->deleteLater();
    return data;
}

} // namespace

class TestHttpConventions : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::cleanWorkingDirectory(); }

    void desktopHeadersOnGetAndPost()
    {
        TestHttpServer server;
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json("{}"); });
        // Has to come before the URL is built, or the URL would still name the default address.
        TestSupport::writeHostsIni({{HostRole::VendorUserApi, server.baseUrl()}});
        QNetworkAccessManager manager;
        const QString url = HostRoles::url(HostRole::VendorUserApi, QStringLiteral("/?act=login"));
        fetch(manager, Http::desktopRequest(url));
        const QByteArray body = "mobile=1&pwd=2";
        fetch(manager, Http::desktopRequest(url), &body);

        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, QByteArray("GET"));
        QCOMPARE(requests.at(1).method, QByteArray("POST"));
        for (const RecordedRequest &r : requests) {
            QCOMPARE(r.target, QByteArray("/?act=login"));
            QCOMPARE(r.header("User-Agent"), Http::kDesktopUserAgent);
            // The header's value itself begins with the words User-Agent:, so they appear twice on
            // the wire. Comparing with the constant alone would miss a change to the constant.
            QVERIFY(r.header("User-Agent").startsWith("User-Agent:Mozilla/5.0 (Windows NT 5.1)"));
            // Expected on the GET too, although it has no body.
            QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        }
        QCOMPARE(requests.at(1).body, body);
    }

    void yygHeadersInOrder()
    {
        TestHttpServer server;
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::ok("cb({})"); });
        TestSupport::writeHostsIni({{HostRole::YygApi, server.baseUrl()}});
        QNetworkAccessManager manager;
        // YygWeb is not overridden, so this is its default address. It is sent as text and never
        // contacted.
        const QString referer = HostRoles::url(HostRole::YygWeb, QStringLiteral("/"));
        fetch(manager, Http::yygRequest(HostRoles::url(HostRole::YygApi,
                                                       QStringLiteral("/JPData?action=logininfo")),
                                        referer, HostRole::YygApi));
        QCOMPARE(server.requestCount(), 1);
        const RecordedRequest r = server.requests().first();
        QCOMPARE(r.header("Referer"), referer.toUtf8());
        // The server's port is not the default of http, so it belongs in the Host header.
        QCOMPARE(r.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
        QCOMPARE(r.header("User-Agent"), Http::kYygUserAgent);
        QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
        // Here the request differs from the desktop one, which sends a Content-Type even without a
        // body.
        QVERIFY(r.header("Content-Type").isEmpty());

        QList<QByteArray> order;
        for (const QByteArray &name : r.headerNames()) {
            // Headers that Qt adds on its own are passed over. Names are compared in lower case,
            // as header names do not depend on case, and one sent twice would be listed twice and
            // fail below.
            if (QList<QByteArray>{"referer", "host", "user-agent", "pragma", "cache-control"}
                    .contains(name.toLower()))
                order << name.toLower();
        }
        QCOMPARE(order,
                 (QList<QByteArray>{"referer", "host", "user-agent", "pragma", "cache-control"}));
    }

    void typedValuesArriveIntact_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ampersand") << QStringLiteral("a&b");
        QTest::newRow("equals") << QStringLiteral("a=b");
        QTest::newRow("plus") << QStringLiteral("a+b");
        QTest::newRow("hash") << QStringLiteral("a#b");
        QTest::newRow("spaces") << QStringLiteral(" a b ");
        QTest::newRow("chinese") << QStringLiteral("一元夺宝");
        QTest::newRow("percent") << QStringLiteral("100%");
        QTest::newRow("all") << QStringLiteral("p&w=d+#x 密");
    }
    void typedValuesArriveIntact()
    {
        QFETCH(QString, value);
        TestHttpServer server;
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::ok("ok"); });
        QNetworkAccessManager manager;

        // In a query string
        const QString url = server.baseUrl() + QStringLiteral("/s?q=") + Http::encodeTyped(value) +
                            QStringLiteral("&n=1");
        fetch(manager, Http::desktopRequest(url));
        // In a form body
        const QByteArray body = Http::Form()
                                    .typed(QStringLiteral("user"), value)
                                    .composed(QStringLiteral("type"), QStringLiteral("1"))
                                    .toBody();
        fetch(manager, Http::desktopRequest(server.baseUrl() + QStringLiteral("/f")), &body);

        QCOMPARE(server.requestCount(), 2);
        // The query is still percent-encoded here and therefore plain ASCII, so reading it as
        // Latin-1 loses nothing.
        const QUrlQuery query(QString::fromLatin1(server.requests().at(0).query()));
        // Catches a value that breaks out of its place. Sent raw, a&b would give three items (q=a,
        // b, n=1), and a#b just one, since what follows the hash is a fragment and is not sent.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), value);

        const QByteArray sent = server.requests().at(1).body;
        const QList<QByteArray> pairs = sent.split('&');
        QCOMPARE(pairs.size(), 2);
        // Skips the five characters of "user=" and decodes the rest, which is UTF-8 under the
        // percent signs.
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(pairs.at(0).mid(5))), value);
        QCOMPARE(pairs.at(1), QByteArray("type=1"));
    }

    void formKeepsOrderAndComposedValues()
    {
        const QString body = Http::Form()
                                 .typed(QStringLiteral("b"), QStringLiteral("x y"))
                                 .composed(QStringLiteral("a"), QStringLiteral("[{\"id\":1}]"))
                                 .typed(QStringLiteral("b"), QStringLiteral("~._-"))
                                 .toString();
        // A typed value is encoded, so x y becomes x%20y, while a composed one keeps its brackets
        // and quotes. The name b given twice stays twice, each in its place.
        QCOMPARE(body, QStringLiteral("b=x%20y&a=[{\"id\":1}]&b=~._-"));
    }

    void prefixRoutingFirstMatchWins_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("index");
        const QStringList prefixes = {QStringLiteral("http://h/cart/get.do"),
                                      QStringLiteral("http://h/cart/"),
                                      QStringLiteral("http://h/")};
        // This URL begins with all three prefixes; the lowest index wins.
        QTest::newRow("longest first") << QStringLiteral("http://h/cart/get.do?x=1") << 0;
        QTest::newRow("shorter") << QStringLiteral("http://h/cart/update.do") << 1;
        QTest::newRow("root") << QStringLiteral("http://h/user") << 2;
        QTest::newRow("none") << QStringLiteral("http://other/") << -1;
        QTest::newRow("case sensitive") << QStringLiteral("HTTP://h/cart/") << -1;
    }
    void prefixRoutingFirstMatchWins()
    {
        QFETCH(QString, url);
        QFETCH(int, index);
        const QStringList prefixes = {QStringLiteral("http://h/cart/get.do"),
                                      QStringLiteral("http://h/cart/"),
                                      QStringLiteral("http://h/")};
        QCOMPARE(Http::matchPrefix(url, prefixes), index);
    }

    void httpsTrustsConfiguredAuthority()
    {
        TestCertificateAuthority ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorText()));
        // The server gets the authority's address, so ca is declared first and is destroyed after
        // it.
        TestHttpServer server(&ca);
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::ok("secure"); });
        QNetworkAccessManager manager;
        const QString url = server.baseUrl() + QStringLiteral("/logins.jsp");

        // Without the authority the certificate is refused: verification stays on.
        TestSupport::writeHostsIni({});
        // Sets the default trust without a CA from hosts.ini; it must run before the request,
        // whose handshake uses that default.
        HostRoles::applyTlsTrust();
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        fetch(manager, Http::desktopRequest(url), nullptr, &error);
        QVERIFY(error != QNetworkReply::NoError);

        TestSupport::writeHostsIni({}, ca.caFile());
        HostRoles::applyTlsTrust();
        // A new manager holds no connection from the refused attempt, so the answer comes from a
        // handshake under the new trust.
        QNetworkAccessManager fresh;
        QCOMPARE(fetch(fresh, Http::desktopRequest(url), nullptr, &error), QByteArray("secure"));
        // fetch() has overwritten the earlier error, so this speaks of the second request.
        QCOMPARE(error, QNetworkReply::NoError);
        // The system's authorities are still trusted next to ours.
        QVERIFY(QSslConfiguration::defaultConfiguration().caCertificates().size() > 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpConventions)
#include "tst_httpconventions.moc"
