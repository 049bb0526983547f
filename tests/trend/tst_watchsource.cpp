#include "accounts/PlatformSession.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "tests/support/FakePlatformPages.h"
#include "trend/WatchSource.h"

#include <QtTest>

using TrendProtocol::ReplyKind;
using Kind = WatchReading::Kind;

Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(WatchReading::Kind)
Q_DECLARE_METATYPE(TrendProtocol::ReplyKind)

class TestWatchSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogHandler::install(); }

    void readsWatch_data();
    void readsWatch();
    void readsBalance_data();
    void readsBalance();
    void balanceRequestsByKind_data();
    void balanceRequestsByKind();
    void routesInFirstMatchOrder_data();
    void routesInFirstMatchOrder();
};

void TestWatchSource::readsWatch_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("onSale");
    QTest::addColumn<int>("sold");
    QTest::addColumn<int>("shares");
    QTest::addColumn<bool>("countsRead");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<bool>("codeMissing");

    const Platform n = Platform::Netease;
    const Platform y = Platform::Yyg;
    QTest::newRow("netease on sale")
        << n << FakePages::neteaseDetail("77", "100", "40") << Kind::Period << 77 << true << 60
        << 100 << true << QStringLiteral("100") << false;
    QTest::newRow("netease no period on sale")
        << n << FakePages::neteaseDetail("78", "", "") << Kind::Period << 78 << false << 0 << 0
        << false << QStringLiteral("") << false;
    QTest::newRow("netease remaining unreadable")
        << n << FakePages::neteaseDetail("79", "100", "") << Kind::Period << 79 << true << 100
        << 100 << false << QStringLiteral("100") << false;
    QTest::newRow("netease period 0")
        << n << FakePages::neteaseDetail("0", "100", "40") << Kind::Nothing << 0 << false << 0 << 0
        << false << QString() << false;
    QTest::newRow("netease cut short") << n << QByteArray("<html><body>维护中") << Kind::Nothing
                                       << 0 << false << 0 << 0 << false << QString() << false;
    QTest::newRow("yyg on sale") << y << FakePages::yygWatch(12, 300, 120, 5501) << Kind::Period
                                 << 12 << true << 120 << 300 << true << QStringLiteral("300")
                                 << false;
    QTest::newRow("yyg code 0") << y << FakePages::yygWatch(12, 300, 0, 0) << Kind::Period << 12
                                << true << 0 << 300 << true << QStringLiteral("300") << true;
    QTest::newRow("yyg unknown goods") << y << QByteArray("{\"code\":1};") << Kind::UnknownGoods
                                       << 0 << false << 0 << 0 << false << QString() << false;
    QTest::newRow("yyg empty list") << y << QByteArray("{\"listItems\":[]};") << Kind::Nothing << 0
                                    << false << 0 << 0 << false << QString() << false;
    QTest::newRow("yyg not json") << y << QByteArray("<html>error</html>") << Kind::Nothing << 0
                                  << false << 0 << 0 << false << QString() << false;
}

void TestWatchSource::readsWatch()
{
    QFETCH(Platform, platform);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    const WatchReading reading = WatchSource::of(platform)->readWatch(body);
    QCOMPARE(reading.kind, kind);
    if (kind != Kind::Period)
        return;
    QTEST(reading.period, "period");
    QTEST(reading.onSale, "onSale");
    QTEST(reading.totalText, "totalText");
    QTEST(reading.codeMissing, "codeMissing");
    if (!reading.onSale)
        return;
    QTEST(reading.sold, "sold");
    QTEST(reading.shares, "shares");
    QTEST(reading.countsRead, "countsRead");
    // Only Yyg's counts come back out of order, and only a Yyg purchase needs the code.
    QCOMPARE(reading.soldNeverFalls, platform == Platform::Yyg);
    QCOMPARE(bool(reading.codeId), platform == Platform::Yyg);
    QCOMPARE(bool(reading.goodsName), platform == Platform::Netease);
}

void TestWatchSource::readsBalance_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<ReplyKind>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("balance"); // -1: left out
    QTest::addColumn<int>("bonus");

    const Platform n = Platform::Netease;
    const Platform y = Platform::Yyg;
    const QByteArray member = QStringLiteral("<ul><li>余额 <span class=\"orange\">￥12.80</span>"
                                             "<li>可用福分 <span class=\"orange\">340</span></li>")
                                  .toUtf8();
    QTest::newRow("netease money")
        << n << ReplyKind::Balance << QByteArray("{\"code\":0,\"result\":{\"coinbalance\":5}}") << 5
        << -1;
    QTest::newRow("netease red packets")
        << n << ReplyKind::Bonus << QByteArray("{\"code\":0,\"result\":{\"cntDetail\":{\"8\":3}}}")
        << -1 << 3;
    QTest::newRow("netease refused")
        << n << ReplyKind::Balance << QByteArray("{\"code\":-1}") << -1 << -1;
    QTest::newRow("yyg member page") << y << ReplyKind::Balance << member << 12 << 340;
    // One value missing or no number: that one is unknown, not 0 (the shown one is kept).
    QTest::newRow("yyg 福分 missing")
        << y << ReplyKind::Balance
        << QStringLiteral("<ul><li>余额 <span class=\"orange\">￥12.80</span></ul>").toUtf8() << 12
        << -1;
    QTest::newRow("yyg balance missing")
        << y << ReplyKind::Balance
        << QStringLiteral("<ul><li>可用福分 <span class=\"orange\">340</span></li>").toUtf8() << -1
        << 340;
    QTest::newRow("yyg balance no number")
        << y << ReplyKind::Balance
        << QStringLiteral("<ul><li>余额 <span class=\"orange\">￥--</span>"
                          "<li>可用福分 <span class=\"orange\">340</span></li>")
               .toUtf8()
        << -1 << 340;
    QTest::newRow("yyg 福分 no number")
        << y << ReplyKind::Balance
        << QStringLiteral("<ul><li>余额 <span class=\"orange\">￥12.80</span>"
                          "<li>可用福分 <span class=\"orange\">x</span></li>")
               .toUtf8()
        << 12 << -1;
    QTest::newRow("yyg balance beyond int")
        << y << ReplyKind::Balance
        << QStringLiteral("<ul><li>余额 <span class=\"orange\">￥99999999999</span>"
                          "<li>可用福分 <span class=\"orange\">340</span></li>")
               .toUtf8()
        << -1 << 340;
    QTest::newRow("yyg login page")
        << y << ReplyKind::Balance << QByteArray("<html>登录</html>") << -1 << -1;
}

void TestWatchSource::readsBalance()
{
    QFETCH(Platform, platform);
    QFETCH(ReplyKind, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, balance);
    QFETCH(int, bonus);
    const BalanceReading reading = WatchSource::of(platform)->readBalance(kind, body);
    QCOMPARE(reading.balance.value_or(-1), balance);
    QCOMPARE(reading.bonus.value_or(-1), bonus);
}

void TestWatchSource::balanceRequestsByKind_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QList<ReplyKind>>("kinds");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("netease") << Platform::Netease
                             << QList<ReplyKind>{ReplyKind::Balance, ReplyKind::Bonus}
                             << QStringList{QStringLiteral("/cashier/money/query.do"),
                                            QStringLiteral("/bonus/humlist.do")};
    QTest::newRow("yyg") << Platform::Yyg << QList<ReplyKind>{ReplyKind::Balance}
                         << QStringList{QStringLiteral("/member/")};
}

// Each request is filed under the kind of reply its answer routes to.
void TestWatchSource::balanceRequestsByKind()
{
    QFETCH(Platform, platform);
    QFETCH(QList<ReplyKind>, kinds);
    QFETCH(QStringList, paths);
    PlatformSession session;
    const std::unique_ptr<WatchSource> source = WatchSource::of(platform);
    const auto requests = source->balanceRequests(QStringLiteral("55"), session);
    QCOMPARE(requests.size(), kinds.size());
    for (int i = 0; i < requests.size(); ++i) {
        QCOMPARE(requests.at(i).first, kinds.at(i));
        QCOMPARE(requests.at(i).second.url().path(), paths.at(i));
        QCOMPARE(source->route(requests.at(i).second.url().toString()), kinds.at(i));
    }
}

void TestWatchSource::routesInFirstMatchOrder_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QStringList>("rows");
    // The vendor's rows every tracker routes with, between a platform's watch page and its
    // balance rows.
    const QStringList vendor = {
        QStringLiteral("VendorNeteaseApi_60001 /?goodsid= 1"),
        QStringLiteral("VendorYygApi_60000 /?goodsID= 1"),
        QStringLiteral("VendorYygApi_60000 /?goodsList&goodsid= 2"),
    };
    QTest::newRow("netease") << Platform::Netease
                             << (QStringList{QStringLiteral("NeteaseWeb /detail/ 0")} + vendor +
                                 QStringList{QStringLiteral("NeteaseWeb /cashier/money/query.do 3"),
                                             QStringLiteral("NeteaseWeb /bonus/humlist.do 4")});
    QTest::newRow("yyg") << Platform::Yyg
                         << (QStringList{QStringLiteral(
                                 "YygWeixin /JPData?action=getBarcodeRaffListByGoodsID 0")} +
                             vendor + QStringList{QStringLiteral("YygMobileWeb /member/ 3")});
}

// The rows a platform's tracker routes its replies with, as "role prefix kind".
void TestWatchSource::routesInFirstMatchOrder()
{
    QFETCH(Platform, platform);
    QFETCH(QStringList, rows);
    const std::unique_ptr<WatchSource> source = WatchSource::of(platform);
    QStringList routed;
    for (const auto &row : source->routes())
        routed << QStringLiteral("%1 %2 %3")
                      .arg(HostRoles::key(row.role), row.prefix)
                      .arg(int(row.kind));
    QCOMPARE(routed, rows);
}

QTEST_GUILESS_MAIN(TestWatchSource)
#include "tst_watchsource.moc"
