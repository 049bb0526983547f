// The profit run against loopback servers: pages and windows asked one at a
// time, the totals, its ends (empty page, no "str", an empty window), its
// failures and the stored sale prices.
#include "RecordFixtures.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "accounts/PlatformType.h"
#include "records/ProfitRun.h"
#include "records/RecordsProtocol.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace RecordFixtures;

namespace {

const int kUid = 90001;
const QString kNickname = QStringLiteral("云购小能手");

ScriptedReply dropped()
{
    ScriptedReply reply;
    reply.dropConnection = true;
    return reply;
}

} // namespace

class TestProfitRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void neteaseRunTotalsPageByPage();
    void yygRunTilesWindows_data();
    void yygRunTilesWindows();
    void runFailsWithAMessage_data();
    void runFailsWithAMessage();
    void stopEndsTheRun();
    void noSubAccountSendsNothing();
    void salePrices_data();
    void salePrices();
    void salePriceWriteBody_data();
    void salePriceWriteBody();

private:
    std::unique_ptr<ProfitRun> run(int type);

    std::unique_ptr<TestHttpServer> m_server;
    QSharedPointer<NetworkCookie> m_source;
};

void TestProfitRun::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestProfitRun::init()
{
    TestSupport::cleanWorkingDirectory();
    m_server.reset(new TestHttpServer);
    const QString base = m_server->baseUrl();
    TestSupport::writeHostsIni({{HostRole::NeteaseWeb, base},
                                {HostRole::YygMember, base},
                                {HostRole::VendorNeteaseApi, base}});
    m_source = QSharedPointer<NetworkCookie>::create();
    QNetworkCookie token("OTOKEN_DUOBAO", "session-token-4711");
    token.setDomain(QStringLiteral("127.0.0.1"));
    token.setPath(QStringLiteral("/"));
    m_source->setCookies({token});
}

std::unique_ptr<ProfitRun> TestProfitRun::run(int type)
{
    auto r = std::make_unique<ProfitRun>();
    r->setType(type);
    r->setCookieSource(m_source);
    r->setToken(QStringLiteral("vendor-token-abc"));
    r->setUserID(kUid);
    r->setUserName(kNickname);
    return r;
}

void TestProfitRun::neteaseRunTotalsPageByPage()
{
    QJsonArray first;
    for (int i = 0; i < 10; ++i)
        first.append(neteaseRecord(100, QStringLiteral("充值卡"), 1000 + i, 1));
    const QJsonArray second = {
        neteaseRecord(200, QStringLiteral("手机"), 2000, 3, 10),       // 30 yuan
        neteaseRecord(200, QStringLiteral("手机"), 2001, 2, 10, kUid), // 20 yuan, won
        neteaseRecord(100, QStringLiteral("充值卡"), 1010, 4, 1, 12345),
    };
    const QList<QJsonArray> pages = {first, second, QJsonArray()};
    m_server->route("GET", "/user/duobaoRecord/get.do", [pages](const RecordedRequest &request) {
        const int page = queryValue(request, QStringLiteral("pageNum")).toInt();
        return ScriptedReply::json(neteaseList(pages.value(page - 1)));
    });
    auto r = run(PlatformType::Netease);
    QSignalSpy progress(r.get(), &ProfitRun::progress);
    QSignalSpy finished(r.get(), &ProfitRun::finished);
    QVERIFY(r->start(3));
    QVERIFY(r->isRunning());
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!r->isRunning());

    // One page at a time, in order, until the empty one.
    QList<int> asked;
    for (const RecordedRequest &request : m_server->requests()) {
        asked << queryValue(request, QStringLiteral("pageNum")).toInt();
        QCOMPARE(queryValue(request, QStringLiteral("region")), QStringLiteral("3"));
        QCOMPARE(queryValue(request, QStringLiteral("status")), QStringLiteral("9"));
        QCOMPARE(queryValue(request, QStringLiteral("token")),
                 QStringLiteral("session-token-4711"));
        QVERIFY(request.header("Referer").isEmpty());
        QCOMPARE(request.header("User-Agent"), kDesktopAgent);
    }
    QCOMPARE(asked, (QList<int>{1, 2, 3}));
    QCOMPARE(progress.last(), (QList<QVariant>{3, 13}));

    const auto rows = finished.first().first().value<QVector<ProfitRow>>();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).cells, (QStringList{"100", "充值卡", "11", "14", "0", "0", "-14"}));
    QCOMPARE(rows.at(1).cells, (QStringList{"200", "手机", "2", "50", "1", "0", "-50"}));
    QCOMPARE(rows.at(2).cells, (QStringList{QString(), "总计", "13", "64", "1", QString(), "-64"}));
}

void TestProfitRun::yygRunTilesWindows_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("emptyWindowsKeepStr"); // the platform answers "str" with no items
    QTest::addColumn<int>("windows");
    QTest::newRow("ends without str") << 45 << false << 4;
    QTest::newRow("ends at an empty window") << 45 << true << 4;
    QTest::newRow("exactly two windows") << 40 << true << 3;
    QTest::newRow("no purchases") << 0 << false << 1;
}

void TestProfitRun::yygRunTilesWindows()
{
    QFETCH(int, records);
    QFETCH(bool, emptyWindowsKeepStr);
    QFETCH(int, windows);
    QJsonArray all;
    for (int i = 0; i < records; ++i) {
        // Every third record won by the sub-account; one by a name that differs only in case.
        const QString user =
            i % 3 == 0 ? kNickname : (i == 1 ? QStringLiteral("云购小能手 ") : QStringLiteral("x"));
        all.append(yygRecord(20000 + i % 2, QStringLiteral("云购%1").arg(i % 2), 700 + i, 2, user));
    }
    m_server->route("GET", "/JPData", [all, emptyWindowsKeepStr](const RecordedRequest &request) {
        const QJsonArray part = window(all, request);
        return ScriptedReply::ok(yygPurchases(queryValue(request, QStringLiteral("fun")), part,
                                              !part.isEmpty() || emptyWindowsKeepStr));
    });
    auto r = run(PlatformType::Yyg);
    QSignalSpy finished(r.get(), &ProfitRun::finished);
    QVERIFY(r->start(7));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(m_server->requestCount(), windows);
    // The platform's days are China's (UTC+8), not this machine's.
    const QDate chinaToday = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date();
    const QString today = chinaToday.toString(QStringLiteral("yyyy-MM-dd"));
    const QString begin = chinaToday.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < windows; ++i) {
        const RecordedRequest request = m_server->requests().at(i);
        QCOMPARE(queryValue(request, QStringLiteral("FIdx")).toInt(), 20 * i + 1);
        QCOMPARE(queryValue(request, QStringLiteral("EIdx")).toInt(), 20 * i + 20);
        QCOMPARE(queryValue(request, QStringLiteral("region")), QStringLiteral("c"));
        QCOMPARE(queryValue(request, QStringLiteral("beginTime")), begin);
        QCOMPARE(queryValue(request, QStringLiteral("endTime")), today);
        QCOMPARE(request.header("Referer"), m_server->baseUrl().toUtf8() + "/UserBuyList.do");
    }
    // Every record counted once.
    int purchases = 0;
    int cost = 0;
    int wins = 0;
    for (const GoodsStat &stat : r->ledger().stats()) {
        purchases += stat.purchases;
        cost += stat.totalCost;
        wins += stat.wins;
    }
    QCOMPARE(purchases, records);
    QCOMPARE(cost, 2 * records);
    QCOMPARE(wins, (records + 2) / 3);
}

void TestProfitRun::runFailsWithAMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString network = QStringLiteral("网络错误，统计已中止，请稍后重试");
    const QString unusable = QStringLiteral("平台返回的数据无法识别，统计已中止");
    QTest::newRow("netease network") << PlatformType::Netease << true << QByteArray() << network;
    QTest::newRow("yyg network") << PlatformType::Yyg << true << QByteArray() << network;
    QTest::newRow("netease not json")
        << PlatformType::Netease << false << QByteArray("<html>登录</html>") << unusable;
    QTest::newRow("netease no result")
        << PlatformType::Netease << false << QByteArray("{\"code\":-100}") << unusable;
    QTest::newRow("yyg plain json")
        << PlatformType::Yyg << false << QByteArray("{\"str\":{\"listItems\":[]}}") << unusable;
    QTest::newRow("yyg str not object")
        << PlatformType::Yyg << false << QByteArray("jsonp1({\"str\":\"x\"})") << unusable;
    // A record whose count or unit cannot be a purchase would make the totals wrong.
    QTest::newRow("netease count out of range")
        << PlatformType::Netease << false
        << neteaseList({neteaseRecord(7, QStringLiteral("a"), 1, 100000000)}) << unusable;
    QTest::newRow("netease count missing")
        << PlatformType::Netease << false
        << QByteArray("{\"result\":{\"list\":[{\"goods\":{\"gid\":7,\"buyUnit\":1}}]}}")
        << unusable;
    QTest::newRow("netease unit wrapping to 1 in 32 bits")
        << PlatformType::Netease << false
        << QByteArray("{\"result\":{\"list\":[{\"num\":1,\"goods\":{\"gid\":7,"
                      "\"buyUnit\":4294967297}}]}}")
        << unusable;
    QJsonObject unreadable = yygRecord(7, QStringLiteral("a"), 1, 1);
    unreadable.insert(QStringLiteral("buyNum"), QStringLiteral("x"));
    QTest::newRow("yyg count not a number")
        << PlatformType::Yyg << false << yygPurchases(QStringLiteral("jsonp1"), {unreadable})
        << unusable;
}

void TestProfitRun::runFailsWithAMessage()
{
    QFETCH(int, type);
    QFETCH(bool, drop);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_server->setFallback([drop, body](const RecordedRequest &) {
        return drop ? dropped() : ScriptedReply::ok(body);
    });
    auto r = run(type);
    QSignalSpy failed(r.get(), &ProfitRun::failed);
    QSignalSpy finished(r.get(), &ProfitRun::finished);
    QVERIFY(r->start(1));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), message);
    QVERIFY(!r->isRunning());
    QCOMPARE(finished.size(), 0);
    // A new run can start at once.
    QVERIFY(r->start(1));
    QVERIFY(m_server->waitForRequests(2));
}

void TestProfitRun::stopEndsTheRun()
{
    ScriptedReply hang;
    hang.hang = true;
    m_server->route("GET", "/user/duobaoRecord/get.do", hang);
    auto r = run(PlatformType::Netease);
    QSignalSpy failed(r.get(), &ProfitRun::failed);
    QVERIFY(r->start(1));
    QVERIFY(m_server->waitForRequests(1));
    r->stop();
    QVERIFY(!r->isRunning());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("统计已停止"));
}

void TestProfitRun::noSubAccountSendsNothing()
{
    auto r = run(PlatformType::Yyg);
    r->setUserID(0);
    QSignalSpy notices(r.get(), &ProfitRun::notice);
    QVERIFY(!r->start(7));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("此功能必须添加小号才能使用"));
    QVERIFY(!r->isRunning());
    QVERIFY(!m_server->waitForRequests(1, 200));
}

void TestProfitRun::salePrices_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QJsonObject>("table");
    const QJsonObject before{{QStringLiteral("1"), 1}};
    QTest::newRow("stored") << QByteArray(
                                   "{\"status\":0,\"info\":\"{\\\"7\\\":5000,\\\"8\\\":12}\"}")
                            << QJsonObject{{QStringLiteral("7"), 5000}, {QStringLiteral("8"), 12}};
    QTest::newRow("none yet") << QByteArray("{\"status\":0,\"info\":\"{}\"}") << QJsonObject();
    QTest::newRow("info not json")
        << QByteArray("{\"status\":0,\"info\":\"保存成功\"}") << QJsonObject();
    QTest::newRow("no info") << QByteArray("{\"status\":-1}") << before;
    QTest::newRow("not json") << QByteArray("<html>") << before;
}

void TestProfitRun::salePrices()
{
    QFETCH(QByteArray, reply);
    QFETCH(QJsonObject, table);
    // The first read stores {"1":1}; the second answers the row's reply.
    auto reads = std::make_shared<int>(0);
    m_server->route("POST", "/", [reads, reply](const RecordedRequest &) {
        return ScriptedReply::json(++*reads == 1 ? QByteArray("{\"info\":\"{\\\"1\\\":1}\"}")
                                                 : reply);
    });
    auto r = run(PlatformType::Netease);
    QSignalSpy replies(r->session(), &PlatformSession::finished);
    r->requestSalePrices();
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(r->salePrices(), (QJsonObject{{QStringLiteral("1"), 1}}));
    r->requestSalePrices();
    QTRY_COMPARE(replies.size(), 2);
    QCOMPARE(r->salePrices(), table);

    const RecordedRequest request = m_server->requests().last();
    QCOMPARE(request.query(), QByteArray("act=rec"));
    QCOMPARE(request.body, QByteArray("type=1&token=vendor-token-abc"));
    QCOMPARE(request.header("User-Agent"), kDesktopAgent);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestProfitRun::salePriceWriteBody_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("price"); // what follows "price=" in the body
    QTest::newRow("two goods") << QByteArray("{\"21345\":7,\"8\":5000}")
                               << QByteArray("{\"21345\":7,\"8\":5000}");
    QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("fraction") << QByteArray("{\"3\":1.5}") << QByteArray("{\"3\":1.5}");
    // Nothing but goods ids and numbers: the rest is no price and could not go raw.
    QTest::newRow("other entries left out")
        << QByteArray("{\"7\":1,\"a&b=c\":2,\"%41\":3,\"\":4,\"9\":\"5\",\"10\":null,\" 11\":6}")
        << QByteArray("{\"7\":1}");
}

void TestProfitRun::salePriceWriteBody()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, price);
    const QJsonObject object = QJsonDocument::fromJson(table).object();
    QCOMPARE(RecordsProtocol::salePriceWriteBody(Platform::Yyg, QStringLiteral("f00d"), object),
             "type=2&token=f00d&price=" + price);
}

QTEST_MAIN(TestProfitRun)
#include "tst_profitrun.moc"
