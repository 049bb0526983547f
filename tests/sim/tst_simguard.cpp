// Every listener keeps out what a web page in a local browser could send, kept-alive
// connections never starve a new one, and no local user can starve Mirasim: a flood of
// held connections, a burst of wrong passwords, idle push clients.
#include "SimInstance.h"
#include "core/listeners.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Closes the sockets the vector holds when the test ends, however it ends.
struct ClosesSockets
{
    std::vector<int> &fds;
    ~ClosesSockets()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

// A connected TCP socket to 127.0.0.1:port, or -1.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// How many connections to 127.0.0.1:port a process has accepted: the kernel's table lists a
// connection still waiting in the listen queue with inode 0, one accepted with its file's.
int acceptedConnections(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int accepted = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields.at(1) == local && fields.at(3) == "01" &&
            fields.at(9) != "0")
            ++accepted;
    }
    return accepted;
}

// Whether the peer closed the socket within the time: recv sees the end.
bool closedByPeer(int fd, int timeoutMs)
{
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return false; // the time ran out (or a reset, which no test here expects)
    }
}

// Everything the peer sends until it closes the socket or `seconds` pass without a byte.
QByteArray readUntilClosed(int fd, int seconds)
{
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    QByteArray received;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        received.append(buffer, int(n));
    return received;
}

// The peak resident memory of a process so far, in KiB (VmHWM), or -1.
qint64 peakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

class TestSimGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adminRequests_data();
    void adminRequests();
    void refusedResetLeavesTheWorld();
    void keptAliveConnectionsDoNotStarveANewOne();
    void foreignHostOrOriginIsRefused_data();
    void foreignHostOrOriginIsRefused();
    void heldConnectionFloodLeavesOthersAnswering();
    void pipelinedRequestsAreAllAnswered();
    void idlePushClientsAreDropped();
    void tricklingRequestEndsAtTheDeadline();
    void tokenStaysWithTheDataFolder();
    // Last: the wrong logins hold back the demo user's next ones.
    void parallelWrongLoginsAreBounded();

private:
    std::unique_ptr<httplib::Client> client(const QString &role) const;

    SimInstance m_sim;
    int m_adminPort = 0;
};

void TestSimGuard::initTestCase()
{
    // Push clients quiet for this long are dropped (five minutes by default).
    qputenv("MIRASIM_PUSH_IDLE_MS", "400");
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

// What a page in a local browser sends when it has rebound its own name to 127.0.0.1:
// that name in Host, its own address in Origin. Every listener refuses it, HTTP and
// HTTPS alike; Miradesk's requests (own Host, no Origin) pass, as does a browser on
// the listener's own page.
void TestSimGuard::foreignHostOrOriginIsRefused_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");   // "own", "localhost" or a name:port
    QTest::addColumn<QString>("origin"); // "", "own" or an origin
    QTest::addColumn<int>("status");     // expected

    const QString login = QString::fromLatin1(DemoAccount::loginForm());
    struct Listener
    {
        const char *role;
        const char *method;
        QString path;
        int status; // when admitted
    };
    const QList<Listener> listeners = {
        {"NeteaseWeb", "GET", QStringLiteral("/detail/1.html"), 302},
        {"VendorWeb", "GET", QStringLiteral("/"), 200},
        {"VendorUserApi_60080", "POST", login, 200},
        {"YygPassport", "GET", QStringLiteral("/"), 404},
    };
    for (const Listener &l : listeners) {
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(l.role, name)));
        };
        *row("Miradesk") << l.role << l.method << l.path << "own"
                         << "" << l.status;
        *row("localhost") << l.role << l.method << l.path << "localhost"
                          << "" << l.status;
        *row("own page in a browser") << l.role << l.method << l.path << "own"
                                      << "own" << l.status;
        *row("rebound name") << l.role << l.method << l.path << "attacker.example"
                             << "" << 403;
        *row("rebound name with its Origin") << l.role << l.method << l.path << "attacker.example"
                                             << "http://attacker.example" << 403;
        *row("own Host, foreign Origin") << l.role << l.method << l.path << "own"
                                         << "http://attacker.example" << 403;
        *row("own Host, null Origin") << l.role << l.method << l.path << "own"
                                      << "null" << 403;
        *row("no port") << l.role << l.method << l.path << "127.0.0.1"
                        << "" << 403;
    }
}

void TestSimGuard::foreignHostOrOriginIsRefused()
{
    QFETCH(QString, role);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, host);
    QFETCH(QString, origin);
    QFETCH(int, status);

    const QUrl base(m_sim.role(role));
    const QString port = QString::number(base.port());
    const QString ownHost = QStringLiteral("127.0.0.1:") + port;
    httplib::Headers headers;
    if (host == QLatin1String("own"))
        headers.emplace("Host", ownHost.toStdString());
    else if (host == QLatin1String("localhost"))
        headers.emplace("Host", ("localhost:" + port).toStdString());
    else if (host.contains(QLatin1Char('.')) && !host.startsWith(QLatin1String("127.")))
        headers.emplace("Host", (host + ":" + port).toStdString());
    else
        headers.emplace("Host", host.toStdString());
    if (origin == QLatin1String("own"))
        headers.emplace("Origin", (base.scheme() + "://" + ownHost).toStdString());
    else if (!origin.isEmpty())
        headers.emplace("Origin", origin.toStdString());

    std::unique_ptr<httplib::Client> c;
    if (base.scheme() == QLatin1String("https")) {
        c = std::make_unique<httplib::Client>(base.toString().toStdString());
        c->set_ca_cert_path(m_sim.caFile().toStdString());
        c->enable_server_certificate_verification(true);
    } else {
        c = client(base.toString());
    }
    c->set_connection_timeout(2, 0);
    c->set_read_timeout(5, 0);
    const auto res = method == QLatin1String("POST")
                         ? c->Post("/?act=login", headers, path.toStdString(),
                                   "application/x-www-form-urlencoded")
                         : c->Get(path.toStdString(), headers);
    QVERIFY2(res, httplib::to_string(res.error()).c_str());
    QCOMPARE(res->status, status);
    const QJsonObject reply = jsonOf(QByteArray::fromStdString(res->body));
    if (status == 403) {
        QCOMPARE(reply.value("info").toString(),
                 QStringLiteral("requests from web pages are refused"));
        QVERIFY(!reply.contains("token"));
    }
}

// 600 connections that each sent half a request and then hold still: the flooded
// listener serves only its share of them at once, so the admin listener, with its own
// workers, and every other listener still answer at once; once the flood ends the
// flooded listener answers again.
void TestSimGuard::heldConnectionFloodLeavesOthersAnswering()
{
    const QUrl flooded(m_sim.role("NeteaseWeb"));
    const std::string half =
        "GET /detail/1.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(flooded.port()) +
        "\r\nX-Slow: ";
    std::vector<int> flood;
    for (int i = 0; i < 600; ++i) {
        const int fd = connectTo(flooded.port());
        QVERIFY2(fd >= 0, "connect failed");
        QCOMPARE(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), ssize_t(half.size()));
        flood.push_back(fd);
    }
    const ClosesSockets closeAll{flood};
    // Mirasim has taken up what it will of the flood: the listener's full share.
    QVERIFY2(
        TestSupport::waitFor(
            [&] {
                return acceptedConnections(flooded.port()) >= int(sim::ListenerSet::connectionCap);
            },
            10000),
        qPrintable(
            QStringLiteral("%1 of the flood accepted").arg(acceptedConnections(flooded.port()))));

    auto answersWithin = [this](const QString &base, const std::string &path, int ms) {
        auto c = client(base);
        c->set_read_timeout(ms / 1000, (ms % 1000) * 1000);
        c->set_write_timeout(ms / 1000, (ms % 1000) * 1000);
        QElapsedTimer timer;
        timer.start();
        const auto res = c->Get(path);
        return res && res->status != 403 && timer.elapsed() < ms;
    };
    const std::string adminStatus = "/" + m_sim.adminToken().toStdString() + "/admin/status";
    QVERIFY2(answersWithin(QUrl(m_sim.adminUrl()).adjusted(QUrl::RemovePath).toString(),
                           adminStatus, 2000),
             "the admin listener did not answer during the flood");
    QVERIFY2(answersWithin(m_sim.role("VendorWeb"), "/", 2000),
             "another listener did not answer during the flood");

    for (int fd : flood)
        ::close(fd);
    flood.clear();
    QVERIFY2(TestSupport::waitFor(
                 [&] { return answersWithin(flooded.toString(), "/detail/1.html", 2000); }, 20000),
             "the flooded listener did not recover");
}

// Two requests sent in one go on one connection: what was read ahead with the first
// is kept for the second.
void TestSimGuard::pipelinedRequestsAreAllAnswered()
{
    const int port = QUrl(m_sim.role("VendorWeb")).port();
    const int fd = connectTo(port);
    QVERIFY(fd >= 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string both =
        "GET / HTTP/1.1\r\n" + host + "\r\nGET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    QCOMPARE(::send(fd, both.data(), both.size(), MSG_NOSIGNAL), ssize_t(both.size()));
    const QByteArray answers = readUntilClosed(fd, 5);
    ::close(fd);
    QCOMPARE(answers.count("HTTP/1.1 200 OK\r\n"), 2);
}

// A push client that says nothing, or nothing more after its announcement, is dropped
// after the idle limit (400 ms here), so idle clients cannot take every place.
void TestSimGuard::idlePushClientsAreDropped()
{
    const int port = QUrl(m_sim.role("VendorUserApi_8080")).port();
    QVERIFY(port > 0);
    const int silent = connectTo(port);
    const int announced = connectTo(port);
    QVERIFY(silent >= 0 && announced >= 0);
    const QByteArray reg = "reg<b>idle</b>";
    QCOMPARE(::send(announced, reg.constData(), size_t(reg.size()), MSG_NOSIGNAL),
             ssize_t(reg.size()));
    QVERIFY2(closedByPeer(silent, 5000), "a silent push client was kept");
    QVERIFY2(closedByPeer(announced, 5000), "an idle announced push client was kept");
    ::close(silent);
    ::close(announced);
}

// A request that sends one byte every 100 ms never lets a read time out; its deadline
// (one second here, 30 s by default) ends it all the same, well before the 5 s a
// quiet read would take.
void TestSimGuard::tricklingRequestEndsAtTheDeadline()
{
    qputenv("MIRASIM_REQUEST_DEADLINE_MS", "1000");
    SimInstance sim;
    const bool started = sim.start(62);
    qunsetenv("MIRASIM_REQUEST_DEADLINE_MS");
    QVERIFY2(started, qPrintable(sim.error()));
    const int port = QUrl(sim.role("VendorWeb")).port();
    const int fd = connectTo(port);
    QVERIFY(fd >= 0);
    std::vector<int> held{fd};
    const ClosesSockets closeAll{held};
    const std::string head =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
    QCOMPARE(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    while (!closed && timer.elapsed() < 4000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            closed = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
        } else {
            closed = ::send(fd, "a", 1, MSG_NOSIGNAL) != 1;
        }
    }
    QVERIFY2(closed, "a trickling request held its worker past the deadline");
    QVERIFY2(timer.elapsed() >= 900, qPrintable(QString::number(timer.elapsed())));
}

// 24 wrong passwords at once for one mobile number: the password checks (Argon2id,
// 64 MiB each) run a few at a time, so Mirasim's memory grows by a few of them, not by
// 24; afterwards that number is held back for a while, even with the right password,
// while other numbers are answered as usual.
void TestSimGuard::parallelWrongLoginsAreBounded()
{
    const qint64 pid = m_sim.processId();
    const qint64 before = peakMemoryKiB(pid);
    QVERIFY(before > 0);
    const int port = QUrl(m_sim.role("VendorUserApi_60080")).port();
    const std::string wrong = "mobile=13800138000&pwd=" + md5Hex("wrong-password").toStdString();
    const std::string request =
        "POST /?act=login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(wrong.size()) + "\r\nConnection: close\r\n\r\n" + wrong;
    // Each login waits for its last byte, so all 24 reach the password check together,
    // before the first of them has failed.
    std::vector<int> logins;
    const ClosesSockets closeAll{logins};
    for (int i = 0; i < 24; ++i) {
        const int fd = connectTo(port);
        QVERIFY2(fd >= 0, "connect failed");
        logins.push_back(fd);
        QCOMPARE(::send(fd, request.data(), request.size() - 1, MSG_NOSIGNAL),
                 ssize_t(request.size() - 1));
    }
    QVERIFY(TestSupport::waitFor([&] { return acceptedConnections(port) >= 24; }, 10000));
    for (int fd : logins)
        QCOMPARE(::send(fd, &request.back(), 1, MSG_NOSIGNAL), ssize_t(1));
    int refused = 0;
    for (int fd : logins) {
        const QByteArray answer = readUntilClosed(fd, 60);
        const int body = answer.indexOf("\r\n\r\n");
        if (answer.startsWith("HTTP/1.1 200 ") && body > 0 &&
            jsonOf(answer.mid(body + 4)).value("status").toInt(-9) == 1)
            ++refused;
    }
    QCOMPARE(refused, 24);
    const qint64 grown = peakMemoryKiB(pid) - before;
    // Four checks at once take 256 MiB; 24 would take 1.5 GiB.
    QVERIFY2(grown < 512 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));

    const QString login = m_sim.role("VendorUserApi_60080") + "/?act=login";
    const QJsonObject held = postJson(login, DemoAccount::loginForm());
    QCOMPARE(held.value("status").toInt(-9), 1);
    QCOMPARE(held.value("info").toString(), QStringLiteral("登录尝试过于频繁，请稍后再试"));
    QVERIFY(!held.contains("token"));
    const QJsonObject other =
        postJson(login, "mobile=13800138001&pwd=" + DemoAccount::passwordMd5Hex());
    QCOMPARE(other.value("info").toString(), QStringLiteral("用户名或密码错误"));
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
