// The admin listener keeps out what a web page in a local browser could send, and kept-alive
// connections never starve a new one.
#include "SimInstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <QtTest>

#include <httplib.h>

#include <memory>

class TestSimGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adminRequests_data();
    void adminRequests();
    void refusedResetLeavesTheWorld();
    void keptAliveConnectionsDoNotStarveANewOne();
    void tokenStaysWithTheDataFolder();

private:
    std::unique_ptr<httplib::Client> client(const QString &role) const;

    SimInstance m_sim;
    int m_adminPort = 0;
};

void TestSimGuard::initTestCase()
{
    QVERIFY2(m_sim.start(61), qPrintable(m_sim.error()));
    QVERIFY(m_sim.adminToken().size() >= 32);
    m_adminPort = QUrl(m_sim.adminUrl()).port();
    QVERIFY(m_sim.adminUrl().endsWith("/" + m_sim.adminToken()));
    QVERIFY(m_adminPort > 0);
}

std::unique_ptr<httplib::Client> TestSimGuard::client(const QString &base) const
{
    const QUrl url(base);
    auto c = std::make_unique<httplib::Client>(url.host().toStdString(), url.port());
    c->set_connection_timeout(2, 0);
    c->set_read_timeout(5, 0);
    return c;
}

void TestSimGuard::adminRequests_data()
{
    QTest::addColumn<QString>("token"); // first segment of the path
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("host"); // empty: the listener's own address
    QTest::addColumn<int>("status");

    const QString token = m_sim.adminToken();
    QTest::newRow("token") << token << QByteArray() << QByteArray() << 200;
    QTest::newRow("no token") << QString() << QByteArray() << QByteArray() << 401;
    QTest::newRow("wrong token") << QString(token).replace(0, 4, QStringLiteral("0000"))
                                 << QByteArray() << QByteArray() << 401;
    QTest::newRow("part of the token") << token.left(16) << QByteArray() << QByteArray() << 401;
    QTest::newRow("token with an Origin")
        << token << QByteArray("http://127.0.0.1:8000") << QByteArray() << 403;
    QTest::newRow("token with a null Origin") << token << QByteArray("null") << QByteArray() << 403;
    QTest::newRow("rebound host name")
        << token << QByteArray() << QByteArray("attacker.example:") << 403;
    QTest::newRow("localhost") << token << QByteArray() << QByteArray("localhost:") << 403;
}

void TestSimGuard::adminRequests()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, host);
    QFETCH(int, status);

    auto admin = client(m_sim.adminUrl());
    httplib::Headers headers;
    if (!origin.isEmpty())
        headers.emplace("Origin", origin.toStdString());
    if (!host.isEmpty())
        headers.emplace("Host", host.toStdString() + std::to_string(m_adminPort));
    const std::string prefix = token.isEmpty() ? std::string() : "/" + token.toStdString();
    const auto res = admin->Get(prefix + "/admin/sms", headers);
    QVERIFY(res);
    QCOMPARE(res->status, status);
    const QJsonObject reply = jsonOf(QByteArray::fromStdString(res->body));
    QCOMPARE(reply.value("status").toInt(-9), status == 200 ? 0 : 1);
    QCOMPARE(reply.contains("codes"), status == 200);
}

void TestSimGuard::refusedResetLeavesTheWorld()
{
    // What a cross-site form post looks like: an Origin and a form body. Without the token
    // or with it, it changes nothing.
    const qint64 goods = qint64(getJson(m_sim.admin() + "/admin/goods?platform=2")
                                    .value("goods")
                                    .toArray()
                                    .first()
                                    .toObject()
                                    .value("id")
                                    .toDouble());
    const QJsonObject before = getJson(m_sim.admin() + "/admin/status");
    QCOMPARE(postJson(m_sim.admin() + "/admin/sellout?goods=" + QString::number(goods), "")
                 .value("status")
                 .toInt(-1),
             0);
    const QJsonObject changed = getJson(m_sim.admin() + "/admin/status");
    QVERIFY(changed.value("purchases").toDouble() > before.value("purchases").toDouble());

    auto admin = client(m_sim.adminUrl());
    const httplib::Headers origin{{"Origin", "http://evil.test"}};
    for (const std::string &path :
         {std::string("/admin/reset"), "/" + m_sim.adminToken().toStdString() + "/admin/reset"}) {
        const auto res = admin->Post(path, origin, "x=1", "application/x-www-form-urlencoded");
        QVERIFY(res);
        QCOMPARE(res->status, 403);
    }
    const auto noToken = admin->Post("/admin/reset", "x=1", "application/x-www-form-urlencoded");
    QVERIFY(noToken);
    QCOMPARE(noToken->status, 401);
    QCOMPARE(getJson(m_sim.admin() + "/admin/status").value("purchases"),
             changed.value("purchases"));
}

void TestSimGuard::keptAliveConnectionsDoNotStarveANewOne()
{
    // A trend tick alone keeps three connections to the web listener; eight kept-alive
    // clients hold eight, each answered and idle, and a ninth must still get through.
    std::vector<std::unique_ptr<httplib::Client>> held;
    for (int i = 0; i < 8; ++i) {
        auto c = client(m_sim.role("NeteaseWeb"));
        c->set_keep_alive(true);
        const auto res = c->Get("/detail/1.html");
        QVERIFY(res);
        QCOMPARE(res->status, 302);
        held.push_back(std::move(c));
    }
    auto ninth = client(m_sim.role("NeteaseWeb"));
    ninth->set_read_timeout(1, 0);
    ninth->set_write_timeout(1, 0);
    QElapsedTimer timer;
    timer.start();
    const auto res = ninth->Get("/detail/1.html");
    QVERIFY2(res, "no answer within one second");
    QCOMPARE(res->status, 302);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // The eight are still open and still served on their own connections.
    for (auto &c : held) {
        QVERIFY(c->is_socket_open());
        const auto again = c->Get("/detail/1.html");
        QVERIFY(again);
        QCOMPARE(again->status, 302);
    }
}

void TestSimGuard::tokenStaysWithTheDataFolder()
{
    const QString token = m_sim.adminToken();
    const QString data = m_sim.dataDir();
    QVERIFY(m_sim.stop());
    QFile file(data + "/admin.token");
    QCOMPARE(file.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY2(m_sim.start(61, 0, data), qPrintable(m_sim.error()));
    QCOMPARE(m_sim.adminToken(), token);
    QCOMPARE(getJson(m_sim.admin() + "/admin/status").value("status").toInt(-1), 0);

    SimInstance other;
    QVERIFY2(other.start(61), qPrintable(other.error()));
    QVERIFY(other.adminToken() != token);
}

QTEST_GUILESS_MAIN(TestSimGuard)
#include "tst_simguard.moc"
