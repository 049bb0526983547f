// Reading the trend window's replies: zones, labels, status line, draw lists, watch replies.
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "trend/TrendProtocol.h"
#include "trend/WatchSource.h"
#include "trend/watch/NeteaseWatchSource.h"
#include "trend/watch/YygWatchSource.h"

#include <QtTest>

using namespace TrendProtocol;

// Hands literal replies to the functions of TrendProtocol and compares the plain values they
// return; no server is involved. A _data() slot fills a table, and the slot of the same name then
// runs once per row and reads it with QFETCH, whose name and type must match addColumn(). The
// slots share no members, so none depends on another having run.
class TestTrendProtocol : public QObject
{
    Q_OBJECT

private slots:
    void zones_data();
    void zones();
    void categoryLabels_data();
    void categoryLabels();
    void statusLines();
    void chartOrderAndDrawing_data();
    void chartOrderAndDrawing();
    void yygWatchReply_data();
    void yygWatchReply();
    void neteaseWatchPage();
    void watchedGoods_data();
    void watchedGoods();
};

// The edges fit a zone width of total / 5 rounded down and a zone of position / width. For 100 the
// width is 20: 19 / 20 gives 0, 20 / 20 gives 1. 100 / 20 gives 5, past the last index, and has to
// end in zone 4.
void TestTrendProtocol::zones_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("zone"); // -1: not counted

    QTest::newRow("100: 1 head") << 100 << 1 << 0;
    QTest::newRow("100: 19 head") << 100 << 19 << 0;
    QTest::newRow("100: 20 front") << 100 << 20 << 1;
    QTest::newRow("100: 39 front") << 100 << 39 << 1;
    QTest::newRow("100: 40 middle") << 100 << 40 << 2;
    QTest::newRow("100: 60 back") << 100 << 60 << 3;
    QTest::newRow("100: 79 back") << 100 << 79 << 3;
    QTest::newRow("100: 80 tail") << 100 << 80 << 4;
    QTest::newRow("100: equal to total") << 100 << 100 << 4;
    // 999 does not divide by 5: the width is 199, which puts the edges on 199, 398, 597 and 796
    // rather than on multiples of 200.
    QTest::newRow("999: 198 head") << 999 << 198 << 0;
    QTest::newRow("999: 199 front") << 999 << 199 << 1;
    QTest::newRow("999: 397 front") << 999 << 397 << 1;
    QTest::newRow("999: 398 middle") << 999 << 398 << 2;
    QTest::newRow("999: 596 middle") << 999 << 596 << 2;
    QTest::newRow("999: 597 back") << 999 << 597 << 3;
    QTest::newRow("999: 795 back") << 999 << 795 << 3;
    QTest::newRow("999: 796 tail") << 999 << 796 << 4;
    QTest::newRow("999: equal to total") << 999 << 999 << 4;
    // Below a total of 5 that width would be 0 and no zone could be worked out, so the counts have
    // to stay untouched.
    QTest::newRow("below 5") << 4 << 3 << -1;
    QTest::newRow("total 0") << 0 << 0 << -1;
}

void TestTrendProtocol::zones()
{
    QFETCH(int, total);
    QFETCH(int, position);
    QFETCH(int, zone);
    std::array<int, 5> counts{};
    countZone(counts, position, total);
    // Comparing the whole array also catches a second count in another zone; for zone -1 all five
    // must still be 0.
    std::array<int, 5> expected{};
    if (zone >= 0)
        expected[size_t(zone)] = 1;
    QCOMPARE(counts, expected);
}

// Short periods are padded on the left with zeros to six characters; longer ones pass unchanged,
// so the nine-digit row would catch a label cut to a fixed width.
void TestTrendProtocol::categoryLabels_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("label");
    QTest::newRow("five digits") << "12345"
                                 << "012345";
    QTest::newRow("one digit") << "7"
                               << "000007";
    QTest::newRow("six digits") << "123456"
                                << "123456";
    QTest::newRow("nine digits") << "301234567"
                                 << "301234567";
}

void TestTrendProtocol::categoryLabels()
{
    QFETCH(QString, period);
    QFETCH(QString, label);
    QCOMPARE(categoryLabel(period), label);
}

// A drawn period gives a bold line with winner and purchase count, one still being drawn a plain
// line with neither. The running period carries both the flag and the kDrawing winner, the pair
// that readChart() delivers.
void TestTrendProtocol::statusLines()
{
    ChartPeriod done;
    done.period = QStringLiteral("88");
    done.winner = QStringLiteral("锦鲤附体");
    done.buyCount = QStringLiteral("12");
    QCOMPARE(statusLine(done), QStringLiteral("<b>88期获奖者: 锦鲤附体 (购买12次)</b>"));
    ChartPeriod running;
    running.period = QStringLiteral("89");
    running.winner = kDrawing;
    running.drawing = true;
    QCOMPARE(statusLine(running), QStringLiteral("89期：正在开奖..."));
}

// Both bodies hold the same three periods under each platform's own field names (cost or buyNum,
// nickname or userName), so one set of checks serves both. The newest comes first and has a zero
// code, a zero position and an empty name, as it is not drawn yet. The first body also mixes
// periods given as number and as string.
void TestTrendProtocol::chartOrderAndDrawing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("netease")
        << PlatformType::Netease
        << QByteArray(
               "{\"Status\":0,\"Lists\":["
               "{\"luckycode\":0,\"period\":301000003,\"luckyPos\":0,\"cost\":0,\"nickname\":\"\"},"
               "{\"luckycode\":10000031,\"period\":\"301000002\",\"luckyPos\":31,\"cost\":5,"
               "\"nickname\":\"b\"},"
               "{\"luckycode\":10000007,\"period\":301000001,\"luckyPos\":7,\"cost\":2,"
               "\"nickname\":\"a\"}]}");
    QTest::newRow("yyg") << PlatformType::Yyg
                         << QByteArray("{\"Status\":0,\"Lists\":["
                                       "{\"codeRNO\":0,\"codePeriod\":3,\"luckyPos\":0,\"buyNum\":"
                                       "0,\"userName\":\"\",\"codePrice\":100},"
                                       "{\"codeRNO\":10000031,\"codePeriod\":2,\"luckyPos\":31,"
                                       "\"buyNum\":5,\"userName\":\"b\",\"codePrice\":100},"
                                       "{\"codeRNO\":10000007,\"codePeriod\":1,\"luckyPos\":7,"
                                       "\"buyNum\":2,\"userName\":\"a\",\"codePrice\":100}]}");
}

void TestTrendProtocol::chartOrderAndDrawing()
{
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    const ChartReply reply = readChart(Platform(type), body);
    QVERIFY(reply.parsed && reply.hasLists && reply.isArray);
    QCOMPARE(reply.periods.size(), 3);
    // Oldest first: the newest period is drawn at the right end.
    QVERIFY(reply.periods.at(0).period.endsWith(QLatin1Char('1')));
    QCOMPARE(reply.periods.at(0).winner, QStringLiteral("a"));
    QCOMPARE(reply.periods.at(0).buyCount, QStringLiteral("2"));
    QCOMPARE(reply.periods.at(1).luckyPos, 31);
    QVERIFY(reply.periods.at(2).drawing);
    QCOMPARE(reply.periods.at(2).winner, kDrawing);
    // The body says 0 purchases, but an undrawn period must give an empty text and not a count of
    // 0.
    QCOMPARE(reply.periods.at(2).buyCount, QString());
    QCOMPARE(reply.periods.at(2).luckyPos, 0);
}

// The JSON bodies end in a semicolon, which the reader has to accept, and their numbers come as
// strings (\"120\" is read as 120) or plain.
void TestTrendProtocol::yygWatchReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<int>("sold");
    QTest::addColumn<int>("codeId");
    QTest::newRow("on sale")
        << QByteArray("{\"listItems\":[{\"codePeriod\":\"12\",\"codeQuantity\":\"300\","
                      "\"codeSales\":\"120\",\"codeID\":\"5501\"}]};")
        << true << true << 120 << 5501;
    QTest::newRow("unknown id") << QByteArray("{\"code\":1};") << true << false << 0 << 0;
    // Same sold and codeId as for an unknown id: hasList is what tells an item with id 0 from an
    // answer without a list.
    QTest::newRow("code id 0")
        << QByteArray("{\"listItems\":[{\"codePeriod\":\"12\",\"codeQuantity\":\"300\","
                      "\"codeSales\":\"0\",\"codeID\":0}]};")
        << true << true << 0 << 0;
    QTest::newRow("not json") << QByteArray("<html>error</html>") << false << false << 0 << 0;
}

void TestTrendProtocol::yygWatchReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, parsed);
    QFETCH(bool, hasList);
    QFETCH(int, sold);
    QFETCH(int, codeId);
    const YygWatch::PeriodList watch = YygWatch::readPeriodList(body);
    QCOMPARE(watch.parsed, parsed);
    QCOMPARE(watch.hasList, hasList);
    QCOMPARE(watch.sold, sold);
    QCOMPARE(watch.codeId, codeId);
}

void TestTrendProtocol::neteaseWatchPage()
{
    const QString page =
        QStringLiteral("<html><script>var goods = { period : 301000009, gname : '小米手环', "
                       "totalTimes : 299 , x : 1 };</script>"
                       "<div class=\"m-detail-main-one-price\">总需人次 299</div>"
                       "<div class=\"m-detail-main-one-remain\">剩余人次 40</div></html>");
    const NeteaseWatch::WatchPage watch = NeteaseWatch::readWatchPage(page);
    QCOMPARE(watch.period, QStringLiteral("301000009"));
    QCOMPARE(watch.goodsName, QStringLiteral("小米手环"));
    QCOMPARE(watch.total, QStringLiteral(" 299"));
    QCOMPARE(watch.remaining, QStringLiteral(" 40"));
    QCOMPARE(watch.totalTimes, QStringLiteral(" 299 ")); // "\\s*" takes no blank at the end
}

void TestTrendProtocol::watchedGoods_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("goods");
    QTest::newRow("netease page")
        << PlatformType::Netease
        << NeteaseWatch::watchRequest(QStringLiteral("1234")).url().toString()
        << QStringLiteral("1234");
    QTest::newRow("yyg list") << PlatformType::Yyg
                              << YygWatch::watchRequest(QStringLiteral("25001"),
                                                        QStringLiteral("1797400000"))
                                     .url()
                                     .toString()
                              << QStringLiteral("25001");
    QTest::newRow("netease page with a query")
        << PlatformType::Netease
        << HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/detail/77.html?from=x"))
        << QStringLiteral("77");
    QTest::newRow("netease other page")
        << PlatformType::Netease
        << HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/detail/77")) << QString();
    QTest::newRow("chart") << PlatformType::Yyg
                           << chartRequest(Platform::Yyg, QStringLiteral("25001"), 10,
                                           QStringLiteral("1"))
                                  .url()
                                  .toString()
                           << QString();
}

void TestTrendProtocol::watchedGoods()
{
    QFETCH(int, type);
    QFETCH(QString, url);
    QFETCH(QString, goods);
    QCOMPARE(WatchSource::of(Platform(type))->watchedGoodsId(url), goods);
}

// Makes a main() with a QCoreApplication, which needs no display. The moc include has to come
// after the class, because a Q_OBJECT class defined in a .cpp gets its meta-object code there.
QTEST_GUILESS_MAIN(TestTrendProtocol)
#include "tst_trendprotocol.moc"
