// Bad input never crashes Mirasim nor damages its store: oversized and malformed bodies,
// broken encodings, missing fields, unknown actions and raw garbage on every socket.
#include "SimInstance.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <thread>

// Runs one Mirasim process for the whole class and shows that hostile input leaves it answering
// and its account list unchanged. initTestCase starts it and keeps a login token, which
// listedAccounts needs for the count that the tests use as their measure of damage. Qt Test runs
// the slots in the order declared here, and that order matters: the garbage test expects the six
// seeded accounts, while the concurrency test after it adds five more. cleanupTestCase then checks
// that the same process, after everything it was sent, still ends properly.
class TestSimRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badRequests_data();
    void badRequests();
    void garbageOnEverySocket();
    void concurrentAddsKeepTheStoreConsistent();
    void cleanupTestCase();

private:
    int listedAccounts();

    SimInstance m_sim;
    QString m_token;
};

void TestSimRobustness::initTestCase()
{
    QVERIFY2(m_sim.start(51), qPrintable(m_sim.error()));
    m_token = loginToken(m_sim.role("VendorUserApi_60080"), demoMobile, demoPassword);
    QVERIFY(!m_token.isEmpty());
}

// Goes through the public API instead of the store, so it also shows that the token is still
// accepted. A reply without a "list" array counts as 0, which means a failed request shows up as
// lost accounts.
int TestSimRobustness::listedAccounts()
{
    return postJson(m_sim.role("VendorUserApi_60080") + "/?act=listacc",
                    "type=0&token=" + m_token.toUtf8())
        .value("list")
        .toArray()
        .size();
}

void TestSimRobustness::badRequests_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body"); // empty: GET
    QTest::addColumn<int>("httpStatus");
    const QString user = "VendorUserApi_60080";
    // 2 << 20 is 2 * 1048576 = 2097152 bytes.
    QTest::newRow("2 MB body") << user << "/?act=addaccount" << QByteArray(2 << 20, 'a') << 413;
    // Status 200 in these rows covers the HTTP layer alone. The refusal is in the JSON body, where
    // badRequests() looks for "info" next to "status".
    QTest::newRow("form of percent signs")
        << user << "/?act=login" << QByteArray("%%%&&==&%zz=%") << 200;
    QTest::newRow("JSON instead of a form")
        << user << "/?act=login" << QByteArray("{\"mobile\":1}") << 200;
    // The explicit length keeps the NUL bytes, because without it the array would end at the first
    // one and hold just "mobile=". The text has 16 bytes, and the 17th is the terminator of the
    // literal.
    QTest::newRow("NUL bytes") << user << "/?act=reg" << QByteArray("mobile=\0\0\0&pwd=\0", 17)
                               << 200;
    // C0 B1 is a two-byte spelling of the digit 1 (0x31), which UTF-8 forbids because one byte is
    // enough.
    QTest::newRow("overlong UTF-8")
        << user << "/?act=sendvcode" << QByteArray("mobile=%C0%B1") << 200;
    QTest::newRow("unknown act") << user << "/?act=%FF%FE" << QByteArray("x=1") << 400;
    // The valid action stands second, and 400 is expected: it must not rescue the unknown one
    // before it.
    QTest::newRow("act twice") << user << "/?act=nothing&act=login" << QByteArray("x=1") << 400;
    // cpp-httplib refuses form bodies above 8 KB before any handler runs.
    QTest::newRow("form of 300 KB")
        << user << "/?act=rec"
        << "type=1&token=" + QByteArray(64, 'a') + "&price={\"1\":" + QByteArray(300000, '9') + "}"
        << 413;
    // About 6 KB in total, so it stays under the 8 KB form limit and reaches the handler, which
    // then has to cope with the number itself.
    QTest::newRow("number of 6000 digits")
        << user << "/?act=rec"
        << "type=1&token=" + QByteArray(64, 'a') + "&price={\"1\":" + QByteArray(6000, '9') + "}"
        << 200;
    // The id exceeds what a signed 64-bit integer can hold (about 9.2e18), so converting it must
    // fail without harm.
    QTest::newRow("goods id far too big")
        << "VendorNeteaseApi_60001"
        << "/?goodsid=99999999999999999999999&num=30" << QByteArray() << 200;
    QTest::newRow("negative count") << "VendorYygApi_60000"
                                    << "/?goodsID=20001&num=-5" << QByteArray() << 200;
    QTest::newRow("no query") << "VendorYygApi_60000"
                              << "/" << QByteArray() << 400;
    QTest::newRow("search not UTF-8") << "VendorYygApi_60000"
                                      << "/?goodsList&goodssname=%FF%FE%FD" << QByteArray() << 200;
    QTest::newRow("ranking window upside down")
        << "VendorYygApi_60017"
        << "/?act=rank_luckytimes&type=lastday&fidx=50&eidx=2" << QByteArray() << 200;
    QTest::newRow("ranking type unknown")
        << "VendorYygApi_16317"
        << "/?act=rank163_luckytimes&type=forever" << QByteArray() << 400;
    QTest::newRow("request line of 20 KB")
        << "VendorNeteaseApi_60001"
        << "/?goodsid=1&x=" + QString(20000, 'x') << QByteArray() << 414;
    // The session id decodes to the two bytes 0 and 1.
    QTest::newRow("check url unknown session")
        << "VendorWeb"
        << "/oauth/check.php?sid=%00%01" << QByteArray() << 200;
    // The body "x" is there to make this a POST, since an empty body column would turn the row
    // into a GET.
    QTest::newRow("admin sellout without goods")
        << "admin"
        << "/admin/sellout?goods=abc" << QByteArray("x") << 400;
}

void TestSimRobustness::badRequests()
{
    QFETCH(QString, role);
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(int, httpStatus);
    const QString base = role == "admin" ? m_sim.admin() : m_sim.role(role);
    // Counted anew for each row, so a row checks just its own effect and can be run alone.
    const int before = listedAccounts();
    const HttpReply reply = body.isEmpty() ? httpGet(base + target) : httpPost(base + target, body);
    QCOMPARE(reply.status, httpStatus);
    // Every refusal is a JSON object that says what went wrong.
    const QJsonObject json = jsonOf(reply.body);
    // The body becomes the failure message, cut to 200 bytes so that a large reply doesn't flood
    // the log.
    QVERIFY2(!json.isEmpty(), reply.body.left(200).constData());
    // Data replies with status 200 carry no "status" field and need no "info". With any other HTTP
    // status, "info" is required whatever the body holds.
    if (httpStatus != 200 || json.contains("status"))
        QVERIFY(json.contains("info"));
    QCOMPARE(listedAccounts(), before);
}

void TestSimRobustness::garbageOnEverySocket()
{
    QStringList bases;
    for (const char *role :
         {"VendorUserApi_60080", "VendorUserApi_8080", "VendorNeteaseApi_60001",
          "VendorYygApi_60000", "VendorYygApi_60017", "VendorYygApi_16317", "VendorNewsApi_60020",
          "VendorWeb", "VendorImageHost", "VendorUpdateHost", "NeteasePassport", "YygPassport"})
        bases << m_sim.role(role);
    bases << m_sim.admin();
    // The fixed seed repeats the same junk on each run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    for (const QString &base : bases) {
        const QUrl url(base);
        // Rounds 0 and 3 send pure random bytes, round 1 puts them inside a request line, and
        // round 2 replaces them with a well-formed header that lies about its length.
        for (int round = 0; round < 4; ++round) {
            QTcpSocket socket;
            socket.connectToHost(url.host(), quint16(url.port()));
            QVERIFY2(socket.waitForConnected(3000), qPrintable(base));
            // The upper bound is exclusive, so the length is 1 to 19999 and the junk is never
            // empty.
            QByteArray junk(int(random.bounded(1, 20000)), '\0');
            for (char &c : junk)
                c = char(random.bounded(256));
            if (round == 1)
                junk = "GET /" + junk + " HTTP/1.1\r\nContent-Length: -5\r\n\r\n";
            // Announces almost 10^12 bytes but sends 8, so a server that reserved memory by this
            // header would fail here.
            if (round == 2)
                junk = "POST /?act=login HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\nmobile=1";
            socket.write(junk);
            socket.waitForBytesWritten(1000);
            // The result is ignored on purpose: an error reply, silence and a closed connection
            // are all acceptable. The wait just gives the server up to 300 ms to process the
            // bytes.
            socket.waitForReadyRead(300);
            // Drops the connection at once, without an orderly close, so the server also meets
            // clients that vanish.
            socket.abort();
        }
    }
    // Still alive, still answering, nothing lost.
    QCOMPARE(listedAccounts(), 6);
    QVERIFY(!getJson(m_sim.role("VendorYygApi_60000") + "/?goodsList&goodssname=")
                 .value("Lists")
                 .toArray()
                 .isEmpty());
}

void TestSimRobustness::concurrentAddsKeepTheStoreConsistent()
{
    const QString api = m_sim.role("VendorUserApi_60080") + "/?act=addaccount";
    // Atomic because the eight threads add to it without a lock.
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    // Eight clients add the same five accounts at once: each is added exactly once.
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // The offset t rotates the order, so thread 3 sends dup3, dup4, dup0, dup1, dup2.
                // Different names and equal names thus both collide.
                const QByteArray body = "account=dup" + QByteArray::number((i + t) % 5) +
                                        "&type=2&token=" + m_token.toUtf8() +
                                        "&pwd=x&avatar=&nickname=n&uid=1&userweb=1";
                // The comparison adds 1 for status 0. The default -9 keeps a reply without a
                // status from counting as a success.
                accepted += postJson(api, body).value("status").toInt(-9) == 0;
            }
        });
    }
    // All threads must be joined before the counter is compared, and destroying a joinable
    // std::thread would end the test program.
    for (auto &thread : threads)
        thread.join();
    // Of the 40 requests, 35 must be refused as duplicates. The list then holds 6 + 5 = 11
    // accounts.
    QCOMPARE(accepted.load(), 5);
    QCOMPARE(listedAccounts(), 11);
}

void TestSimRobustness::cleanupTestCase()
{
    QVERIFY2(m_sim.stop(), "Mirasim still ends cleanly after all of it");
}

QTEST_GUILESS_MAIN(TestSimRobustness)
#include "tst_simrobustness.moc"
