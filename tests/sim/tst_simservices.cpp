// Mirasim's smaller vendor services: notices, QQ / WeChat sign-in, the app picture, the
// push channel, and HTTPS on the platform passports with Mirasim's own CA.
#include "SimInstance.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

// Checks the smaller services of one Mirasim process, which initTestCase starts and the other
// tests reach through m_sim.role(). Most of the work is plain HTTP, but the push channel is driven
// over a raw TCP socket and the passports over HTTPS through fetch(), which takes the trusted
// authorities as an argument. The sign-in test is a sequence in which each step depends on the one
// before: start a session, poll, authorise, collect the token, then find the session gone. The
// tests don't build on each other's results.
class TestSimServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void notices();
    void thirdPartyLogin_data();
    void thirdPartyLogin();
    void appPicture();
    void pushChannel();
    void passportsUseTheCa_data();
    void passportsUseTheCa();
    void platformListenersAnswer();

private:
    SimInstance m_sim;
};

void TestSimServices::initTestCase()
{
    QVERIFY2(m_sim.start(31), qPrintable(m_sim.error()));
}

void TestSimServices::notices()
{
    const HttpReply reply = httpGet(m_sim.role("VendorNewsApi_60020") + "/notice.php");
    QCOMPARE(reply.status, 200);
    const QJsonArray list = jsonOf(reply.body).value("list").toArray();
    QVERIFY(list.size() >= 3);
    int system = 0;
    for (const QJsonValue &v : list) {
        const QJsonObject n = v.toObject();
        QVERIFY(n.value("title").isString() && !n.value("title").toString().isEmpty());
        // isDouble() accepts JSON numbers alone, so a type sent as the string "2" fails here.
        QVERIFY(n.value("type").isDouble());
        // Adds 1 for each notice of type 2; at least one must turn up by the end of the loop.
        system += n.value("type").toInt() == 2;
        // Follows the link from the list and looks for the title in the page, which shows that the
        // two belong together and that the link works as published.
        const HttpReply page = httpGet(n.value("link").toString());
        QCOMPARE(page.status, 200);
        QVERIFY(QString::fromUtf8(page.body).contains(n.value("title").toString()));
    }
    QVERIFY(system >= 1);
}

void TestSimServices::thirdPartyLogin_data()
{
    QTest::addColumn<QString>("startPath");
    QTest::newRow("WeChat") << "/oauth/wechat/qrcode.php";
    QTest::newRow("QQ") << "/oauth/qq/getloginurl.php";
}

// The check reply as the client reads it: a leading "[" and trailing "]" become blanks.
static QJsonObject checkReply(const QString &url)
{
    QByteArray body = httpGet(url).body;
    // JSON allows blanks around a value, so overwriting the brackets turns "[{...}]" into an
    // object that jsonOf can return. startsWith and endsWith are false for an empty body, so no
    // byte is touched then.
    if (body.startsWith('['))
        body[0] = ' ';
    if (body.endsWith(']'))
        body[body.size() - 1] = ' ';
    return jsonOf(body);
}

void TestSimServices::thirdPartyLogin()
{
    QFETCH(QString, startPath);
    const QJsonObject start = getJson(m_sim.role("VendorWeb") + startPath);
    QCOMPARE(start.value("status").toInt(), 1);
    const QString loginUrl = start.value("loginurl").toString();
    const QString checkUrl = start.value("checkurl").toString();
    // Both links must lead back to the simulator, or the client would leave it for another host.
    QVERIFY(loginUrl.startsWith(m_sim.role("VendorWeb")));
    QVERIFY(checkUrl.startsWith(m_sim.role("VendorWeb")));

    // Status 1 means that nobody has authorised yet. It is polled again after the page was opened,
    // because viewing the page must not count as consent.
    QCOMPARE(checkReply(checkUrl).value("status").toInt(), 1);
    const HttpReply page = httpGet(loginUrl);
    QCOMPARE(page.status, 200);
    QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("授权登录")));
    QCOMPARE(checkReply(checkUrl).value("status").toInt(), 1);

    // The button posts the form of the page.
    const QString sid = loginUrl.mid(loginUrl.indexOf("sid=") + 4);
    // The sid is whatever follows "sid=" in the login URL up to its end, so it must remain the
    // last parameter there.
    const HttpReply authorised =
        httpPost(m_sim.role("VendorWeb") + "/oauth/authorize.php", "sid=" + sid.toLatin1());
    QCOMPARE(authorised.status, 200);

    const QJsonObject done = checkReply(checkUrl);
    QCOMPARE(done.value("status").toInt(), 2);
    // tokenjson is a string that itself holds JSON, so it is parsed a second time, as UTF-8
    // because of the Chinese nickname.
    const QJsonObject token = jsonOf(done.value("tokenjson").toString().toUtf8());
    // Success is 0 here, which is also what toInt() gives for a missing field; the default -9
    // tells the two apart.
    QCOMPARE(token.value("status").toInt(-9), 0);
    QCOMPARE(token.value("nickname").toString(), QStringLiteral("演示用户"));
    QVERIFY(token.contains("qq"));
    // Uses the token at a different service, which shows that a third-party sign-in opens the same
    // six accounts as the demo login.
    const QJsonObject list =
        postJson(m_sim.role("VendorUserApi_60080") + "/?act=listacc",
                 "token=" + token.value("token").toString().toUtf8() + "&type=0");
    QCOMPARE(list.value("status").toInt(-9), 0);
    QCOMPARE(list.value("list").toArray().size(), 6);

    // The token is handed out once; the session is over afterwards.
    const int after = checkReply(checkUrl).value("status").toInt();
    // Neither waiting (1) nor authorised (2) may come back, or a second poll could collect the
    // token again.
    QVERIFY(after != 1 && after != 2);
    QCOMPARE(
        httpPost(m_sim.role("VendorWeb") + "/oauth/authorize.php", "sid=" + sid.toLatin1()).status,
        404);
    // A session id that looks like a path gets the same 404 as a finished session.
    QCOMPARE(httpPost(m_sim.role("VendorWeb") + "/oauth/authorize.php", "sid=../../x").status, 404);
}

void TestSimServices::appPicture()
{
    const HttpReply reply = httpGet(m_sim.role("VendorImageHost") + "/down_app.png");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, QStringLiteral("image/png"));
    QImage image;
    QVERIFY(image.loadFromData(reply.body, "PNG"));
    QCOMPARE(image.size(), QSize(222, 278));
    // Guards against a picture of one flat colour: at least one of two points near the corner must
    // differ from the point (111, 111).
    QVERIFY(image.pixel(2, 2) != image.pixel(111, 111) ||
            image.pixel(20, 20) != image.pixel(111, 111));
}

void TestSimServices::pushChannel()
{
    const QUrl push(m_sim.role("VendorUserApi_8080"));
    QCOMPARE(push.scheme(), QStringLiteral("tcp"));
    QTcpSocket socket;
    socket.connectToHost(push.host(), quint16(push.port()));
    QVERIFY(socket.waitForConnected(5000));
    // toLocal8Bit() uses the encoding of the machine's locale, whereas the log line awaited below
    // is compared as UTF-8.
    socket.write(QStringLiteral("reg<b>演示用户</b>").toLocal8Bit());
    QVERIFY(socket.waitForReadyRead(5000));
    const QByteArray greeting = socket.readAll();
    QVERIFY(!greeting.isEmpty());
    // fromUtf8() puts the replacement character in place of invalid bytes, so its absence shows
    // that the greeting is valid UTF-8.
    QVERIFY(!QString::fromUtf8(greeting).contains(QChar::ReplacementCharacter));
    QVERIFY(m_sim.waitForOutput(QStringLiteral("push: reg<b>演示用户</b>").toUtf8()));
}

void TestSimServices::passportsUseTheCa_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("NeteasePassport") << "NeteasePassport";
    QTest::newRow("YygPassport") << "YygPassport";
}

// The HTTP status of a GET, or 0 when no HTTP answer came (TLS refused, no connection).
static int fetch(const QString &url, const QList<QSslCertificate> &cas)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the trusted authorities instead of adding to them, so callers pass the
    // complete list.
    tls.setCaCertificates(cas);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 10 seconds. With the loop as context, a timer still pending when the
    // loop is destroyed doesn't fire.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // After a timeout the reply is unfinished and gives 0. After a TLS failure it is finished but
    // has no status attribute, and the invalid variant converts to 0 too.
    const int status = reply->isFinished()
                           ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                           : 0;
    delete reply;
    return status;
}

void TestSimServices::passportsUseTheCa()
{
    QFETCH(QString, role);
    const QString base = m_sim.role(role);
    QVERIFY(base.startsWith("https://127.0.0.1:"));
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(m_sim.caFile());
    QCOMPARE(ca.size(), 1);
    // Any HTTP status will do, even 404, because an answer can arrive only after the TLS handshake
    // has succeeded.
    QVERIFY(fetch(base + "/", QSslConfiguration::systemCaCertificates() + ca) >= 200);
    // Without Mirasim's authority the certificate is not trusted: no HTTP answer at all.
    QCOMPARE(fetch(base + "/", QSslConfiguration::systemCaCertificates()), 0);
}

void TestSimServices::platformListenersAnswer()
{
    for (const char *role :
         {"NeteaseWeb", "NeteaseMobileWeb", "YygApi", "YygMember", "YygCart", "YygTrade",
          "YygMobileWeb", "YygWeixin", "YygUserHome", "YygFaceImage", "YygWeb"}) {
        const QString base = m_sim.role(role);
        QVERIFY2(base.startsWith("http://127.0.0.1:"), role);
        // The pages themselves belong to the platform sites; here: every listener answers.
        const int status = httpGet(base + "/no/such/page/x").status;
        // A 404 is a good answer for this path; 500 and above fail.
        QVERIFY2(status >= 200 && status < 500, role);
    }
}

QTEST_GUILESS_MAIN(TestSimServices)
#include "tst_simservices.moc"
