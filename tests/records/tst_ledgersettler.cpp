// Unknown outcomes settled from the platform's purchase records and the goods' draw list,
// both ways on both platforms, against a loopback platform: found in the records, or the
// period drawn without it; an unreadable answer settles nothing. The draws of purchases
// known bought: won by this sub-account (worth the period's shares) or not, learnt once the
// list names the winner.
#include "RecordFixtures.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "records/LedgerSettler.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace RecordFixtures;

namespace {

// The NetEase records route in settled() refuses any other user id, so a settler that asks for the
// wrong user cannot settle.
const int kUid = 90001;
const int kGoods = 25001;
const int kPeriod = 301;

// A draw list of two periods, 301 and 300. A period still to be drawn has 0 as both lucky position
// and code. The two platforms use different names for the period and the code, so the member names
// are chosen by type.
QByteArray draws(int type, bool drawn)
{
    const bool yyg = type == PlatformType::Yyg;
    QJsonArray lists;
    // The period before is always drawn; the attempt's only once `drawn`.
    for (int period : {kPeriod, kPeriod - 1}) {
        const bool done = period < kPeriod || drawn;
        QJsonObject item{{yyg ? QStringLiteral("codePeriod") : QStringLiteral("period"), period},
                         {QStringLiteral("luckyPos"), done ? 17 : 0}};
        item.insert(yyg ? QStringLiteral("codeRNO") : QStringLiteral("luckycode"),
                    done ? 10000017 : 0);
        lists.append(item);
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("Status"), 0}, {QStringLiteral("Lists"), lists}})
        .toJson(QJsonDocument::Compact);
}

// The list carries no user id, so this name is what tells the sub-account's own win from
// another's.
const QString kNickname = QStringLiteral("晴风");

// The draw list at one look: "drawing" (the attempt's period still drawing), "mine" or
// "other" (drawn, won by this sub-account or another), "later" (only later periods listed),
// "garbage" (no JSON).
QByteArray drawsAt(int type, const QString &state)
{
    // Not JSON at all, so the settler can learn nothing from this look and has to ask again.
    if (state == QLatin1String("garbage"))
        return "<html>系统繁忙</html>";
    const bool yyg = type == PlatformType::Yyg;
    QJsonArray lists;
    // "later" starts the list at 313, giving 313, 312 and 311, so period 301 is not in it. The
    // other states list 301, 300 and 299.
    const int newest = state == QLatin1String("later") ? kPeriod + 12 : kPeriod;
    for (int period = newest; period > newest - 3; --period) {
        // Periods before 301 are drawn in every state; period 301 is open only in "drawing".
        const bool done = period < kPeriod || state != QLatin1String("drawing");
        QJsonObject item{{yyg ? QStringLiteral("codePeriod") : QStringLiteral("period"), period},
                         {QStringLiteral("luckyPos"), done ? 17 : 0}};
        item.insert(yyg ? QStringLiteral("codeRNO") : QStringLiteral("luckycode"),
                    done ? 10000017 : 0);
        // The sub-account's name appears at period 301 alone, and only in "mine". Other entries
        // get a name made from their period, such as 别人300, so a match on the wrong period would
        // show up as a loss.
        const bool mine = period == kPeriod && state == QLatin1String("mine");
        item.insert(yyg ? QStringLiteral("userName") : QStringLiteral("nickname"),
                    mine ? kNickname : QStringLiteral("别人%1").arg(period));
        lists.append(item);
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("Status"), 0}, {QStringLiteral("Lists"), lists}})
        .toJson(QJsonDocument::Compact);
}

// Both lists contain two near misses: the same goods in the period before, and other goods in the
// same period. A settler that compared only one of the two would report a purchase that was not
// made. The real record, with 3 shares like the attempt, is put first when asked for.
QByteArray purchases(int type, bool withAttempt)
{
    if (type == PlatformType::Netease) {
        QJsonArray items{neteaseRecord(kGoods, QStringLiteral("别的期"), kPeriod - 1, 2),
                         neteaseRecord(kGoods + 1, QStringLiteral("别的商品"), kPeriod, 2)};
        if (withAttempt)
            items.prepend(neteaseRecord(kGoods, QStringLiteral("手机"), kPeriod, 3));
        return neteaseList(items);
    }
    QJsonArray items{yygRecord(kGoods, QStringLiteral("别的期"), kPeriod - 1, 2),
                     yygRecord(kGoods + 1, QStringLiteral("别的商品"), kPeriod, 2)};
    if (withAttempt)
        items.prepend(yygRecord(kGoods, QStringLiteral("手机"), kPeriod, 3));
    // The callback name is fixed and not taken from the request.
    return yygPurchases(QStringLiteral("jsonp1"), items);
}

} // namespace

class TestLedgerSettler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void settled_data();
    void settled();
    void settledOutcomesAreLeftAlone();
    void drawWatched_data();
    void drawWatched();

private:
    // Replaced in init(), so each data row gets a server without old routes or counts and an empty
    // ledger directory.
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_ledgerDir;
};

// Points all the platform and vendor roles used here at one loopback server, which tells them
// apart by path. It must run before a settler is created, so that requests go to this row's
// server.
void TestLedgerSettler::init()
{
    TestSupport::cleanWorkingDirectory();
    m_ledgerDir.reset(new QTemporaryDir);
    m_server.reset(new TestHttpServer);
    const QString base = m_server->baseUrl();
    TestSupport::writeHostsIni({{HostRole::NeteaseWeb, base},
                                {HostRole::NeteaseMobileWeb, base},
                                {HostRole::YygMember, base},
                                {HostRole::VendorNeteaseData, base},
                                {HostRole::VendorYygApi, base}});
}

// The three lists have one entry per look and equal lengths. Their length is also the number of
// looks the settler is expected to make.
void TestLedgerSettler::settled_data()
{
    QTest::addColumn<int>("type");
    // Per look: is the period drawn, do the records hold the purchase, can they be read.
    QTest::addColumn<QVector<bool>>("drawn");
    QTest::addColumn<QVector<bool>>("found");
    QTest::addColumn<QVector<bool>>("readable");
    QTest::addColumn<int>("settlement");
    QTest::addColumn<QString>("text");
    const int bought = int(LedgerAttempt::Settlement::Bought);
    const int notBought = int(LedgerAttempt::Settlement::NotBought);
    for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)}) {
        const QByteArray name = type == PlatformType::Netease ? "netease " : "yyg ";
        // A purchase found in the records settles the attempt even though the period has not been
        // drawn.
        QTest::newRow(name + "found on the third look")
            << type << QVector<bool>{false, false, false} << QVector<bool>{false, false, true}
            << QVector<bool>{true, true, true} << bought << QStringLiteral("已确认购买");
        // Draw and record appear at the same look. The record has to win: a drawn period alone
        // does not mean the purchase failed.
        QTest::newRow(name + "found once drawn")
            << type << QVector<bool>{false, true} << QVector<bool>{false, true}
            << QVector<bool>{true, true} << bought << QStringLiteral("已确认购买");
        // Two looks without the record prove nothing while the period is open, as it may still
        // turn up. The third look has the draw and readable records without it, and that settles
        // the attempt as not bought.
        QTest::newRow(name + "drawn without it")
            << type << QVector<bool>{false, false, true} << QVector<bool>{false, false, false}
            << QVector<bool>{true, true, true} << notBought << QStringLiteral("确认未购买");
        // Drawn, but records that cannot be read say nothing: looked at again.
        QTest::newRow(name + "unreadable records after the draw")
            << type << QVector<bool>{true, true} << QVector<bool>{false, false}
            << QVector<bool>{false, true} << notBought << QStringLiteral("确认未购买");
    }
}

void TestLedgerSettler::settled()
{
    QFETCH(int, type);
    QFETCH(QVector<bool>, drawn);
    QFETCH(QVector<bool>, found);
    QFETCH(QVector<bool>, readable);
    QFETCH(int, settlement);
    QFETCH(QString, text);
    int drawLooks = 0;
    int recordLooks = 0;
    // Serves the draw list for both platforms. The goods id comes under a differently spelled
    // parameter on each, and a request for other goods gets a 404.
    m_server->route("GET", "/", [&](const RecordedRequest &request) {
        const QString goods =
            queryValue(request, type == PlatformType::Netease ? QStringLiteral("goodsid")
                                                              : QStringLiteral("goodsID"));
        if (goods != QString::number(kGoods))
            return ScriptedReply::withStatus(404);
        // Looks beyond the script repeat its last entry: with three entries the indexes run 0, 1,
        // 2, 2. The counter still goes up, so an extra look shows in the comparison at the end.
        const int look = qMin(drawLooks++, drawn.size() - 1);
        return ScriptedReply::json(draws(type, drawn.at(look)));
    });
    auto records = [&](const RecordedRequest &request) {
        if (type == PlatformType::Netease &&
            queryValue(request, QStringLiteral("cid")) != QString::number(kUid))
            return ScriptedReply::withStatus(403);
        const int look = qMin(recordLooks++, found.size() - 1);
        // The unreadable answer comes with a success status, so the settler has to judge by the
        // body.
        if (!readable.at(look))
            return ScriptedReply::ok("<html>系统繁忙</html>");
        return ScriptedReply::ok(purchases(type, found.at(look)));
    };
    // One handler serves both paths, the first for NetEase and the second for Yyg, and so
    // recordLooks counts for whichever platform the row tests.
    m_server->route("GET", "/user/duobaoRecord/get.do", records);
    m_server->route("GET", "/JPData", records);

    LedgerStore store(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    LedgerAttempt attempt;
    attempt.account = QStringLiteral("alice");
    attempt.platform = type;
    attempt.goodsId = QString::number(kGoods);
    attempt.period = kPeriod;
    attempt.quantity = 3;
    attempt.outcome = LedgerAttempt::Outcome::Unknown;
    attempt.outcomeText = QStringLiteral("结果未知，请查看购买记录");
    // Added before it is handed to the settler, so that the later update finds its row in the
    // ledger.
    store.add(attempt);

    LedgerSettler settler(&store);
    settler.setType(type);
    settler.setUserID(kUid);
    settler.setCookieSource(QSharedPointer<NetworkCookie>::create());
    // 50 ms between looks, so a row with three looks ends quickly.
    settler.setInterval(50);
    // Set up before settle(), so the signal cannot be missed.
    QSignalSpy spy(&settler, &LedgerSettler::settled);
    settler.settle(attempt);
    QVERIFY(spy.wait(10000));
    // Both counts must match the script exactly: each look asks once for the records and once for
    // the draws, and the settler stops at the look that decides.
    QCOMPARE(recordLooks, found.size());
    QCOMPARE(drawLooks, drawn.size());
    const LedgerAttempt settled = spy.first().first().value<LedgerAttempt>();
    QCOMPARE(int(settled.settlement), settlement);
    QCOMPARE(LedgerSettler::settlementText(settled.settlement), text);
    QCOMPARE(settler.openCount(), 0);
    // The file is read separately from the store below, so the settlement has to be written first.
    QVERIFY(store.flush());
    const QVector<LedgerAttempt> rows =
        LedgerStore::readAll(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().settlement), settlement);
    QVERIFY(rows.first().settledMs > 0);
    // The outcome stays what the purchase saw: unknown, now settled.
    QCOMPARE(rows.first().outcome, LedgerAttempt::Outcome::Unknown);
    // Settled means no more looks.
    QTest::qWait(200);
    // The 200 ms wait spans four intervals of 50 ms, time enough for a stray look to raise the
    // count.
    QCOMPARE(recordLooks, found.size());
}

void TestLedgerSettler::settledOutcomesAreLeftAlone()
{
    // No store is needed, because neither attempt may lead to a write.
    LedgerSettler settler(nullptr);
    settler.setType(PlatformType::Yyg);
    settler.setUserID(kUid);
    settler.setCookieSource(QSharedPointer<NetworkCookie>::create());
    LedgerAttempt refused;
    // A refused purchase has a known outcome, so there is nothing to look up.
    refused.outcome = LedgerAttempt::Outcome::Refused;
    settler.settle(refused);
    LedgerAttempt alreadySettled;
    alreadySettled.outcome = LedgerAttempt::Outcome::Unknown;
    // Unknown, but already settled: asking again would repeat finished work.
    alreadySettled.settlement = LedgerAttempt::Settlement::Bought;
    settler.settle(alreadySettled);
    QCOMPARE(settler.openCount(), 0);
    QTest::qWait(100);
    // Counts requests on any path, so this covers both the records and the draw list.
    QCOMPARE(m_server->requestCount(), 0);
}

void TestLedgerSettler::drawWatched_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("outcome");       // of the purchase
    QTest::addColumn<int>("periodTotal");   // its shares when triggered
    QTest::addColumn<QStringList>("looks"); // the draw list at each look
    QTest::addColumn<int>("draw");          // -1: never learnt
    QTest::addColumn<qint64>("wonYuan");
    const int succeeded = int(LedgerAttempt::Outcome::Succeeded);
    const int unknown = int(LedgerAttempt::Outcome::Unknown);
    const int won = int(LedgerAttempt::Draw::Won);
    const int lost = int(LedgerAttempt::Draw::Lost);
    for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)}) {
        const QByteArray name = type == PlatformType::Netease ? "netease " : "yyg ";
        // Two looks find the period open and the third finds it won. The win is worth the period's
        // shares times the yuan per share: 688 * 2 = 1376.
        QTest::newRow(name + "won once drawn")
            << type << succeeded << 688 << QStringList{"drawing", "drawing", "mine"} << won
            << qint64(688 * 2);
        // A loss is final after one look and leaves the won amount at -1.
        QTest::newRow(name + "won by another")
            << type << succeeded << 688 << QStringList{"other"} << lost << qint64(-1);
        // The unreadable look is passed over and the next one counts: 300 * 2 = 600.
        QTest::newRow(name + "unreadable, then won")
            << type << succeeded << 300 << QStringList{"garbage", "mine"} << won << qint64(600);
        // Without the period's share count the win is still recorded, but its worth stays at -1.
        QTest::newRow(name + "won, shares not known")
            << type << succeeded << -1 << QStringList{"mine"} << won << qint64(-1);
        // When the list has moved past the period, its winner cannot be learnt from it. The
        // settler gives up after this one look instead of asking on.
        QTest::newRow(name + "older than the list reaches")
            << type << succeeded << 688 << QStringList{"later"} << -1 << qint64(-1);
        // Settled from the records with the period already drawn: one look tells both.
        QTest::newRow(name + "unknown, found and won")
            << type << unknown << 688 << QStringList{"mine"} << won << qint64(688 * 2);
    }
}

void TestLedgerSettler::drawWatched()
{
    QFETCH(int, type);
    QFETCH(int, outcome);
    QFETCH(int, periodTotal);
    QFETCH(QStringList, looks);
    QFETCH(int, draw);
    QFETCH(qint64, wonYuan);
    int drawLooks = 0;
    m_server->route("GET", "/", [&](const RecordedRequest &) {
        const QString state = looks.at(qMin(drawLooks++, looks.size() - 1));
        return ScriptedReply::json(drawsAt(type, state));
    });
    // The records hold the purchase at every look, so the unknown row is settled as bought and its
    // result depends on the draw list alone.
    auto records = [&](const RecordedRequest &) {
        return ScriptedReply::ok(purchases(type, true));
    };
    m_server->route("GET", "/user/duobaoRecord/get.do", records);
    m_server->route("GET", "/JPData", records);

    const QString path = m_ledgerDir->filePath(QStringLiteral("ledger.db"));
    LedgerStore store(path);
    LedgerAttempt attempt;
    attempt.account = QStringLiteral("alice");
    attempt.platform = type;
    attempt.goodsId = QString::number(kGoods);
    attempt.period = kPeriod;
    attempt.periodTotal = periodTotal;
    attempt.quantity = 3;
    // Yuan per share, the factor behind the expected amounts in the data rows.
    attempt.unitYuan = 2;
    attempt.outcome = LedgerAttempt::Outcome(outcome);
    store.add(attempt);

    LedgerSettler settler(&store);
    settler.setType(type);
    settler.setUserID(kUid);
    // Needed to recognise a win, since the draw list names its winners by nickname.
    settler.setNickname(kNickname);
    settler.setCookieSource(QSharedPointer<NetworkCookie>::create());
    settler.setInterval(50);
    QSignalSpy drawn(&settler, &LedgerSettler::drawn);
    QSignalSpy settled(&settler, &LedgerSettler::settled);
    // Two ways in: an unknown outcome first has to be found in the records, while a known purchase
    // goes straight to watching its draw.
    if (attempt.outcome == LedgerAttempt::Outcome::Unknown)
        settler.settle(attempt);
    else
        settler.watchDraw(attempt);
    // Waits for the open count and not for a signal, because the row whose draw is never learnt
    // ends without one.
    QTRY_COMPARE_WITH_TIMEOUT(settler.openCount(), 0, 10000);
    QCOMPARE(drawLooks, looks.size());
    QVERIFY(store.flush());
    // If the ledger were empty, value(0) would give a default attempt; the id check that follows
    // is there to catch that.
    const LedgerAttempt row = LedgerStore::readAll(path).value(0);
    QCOMPARE(row.id, attempt.id);
    // The -1 of the data row stands for a draw that stays Unknown in the ledger.
    QCOMPARE(int(row.draw), draw < 0 ? int(LedgerAttempt::Draw::Unknown) : draw);
    QCOMPARE(row.wonYuan, wonYuan);
    // The draw is told once, by whichever signal ended the look.
    QCOMPARE(drawn.size() + settled.size(), draw < 0 ? 0 : 1);
    // Nothing more to learn: no more looks.
    QTest::qWait(200);
    QCOMPARE(drawLooks, looks.size());
}

// The test has no widgets, so a QCoreApplication is enough to run the timers and the network.
QTEST_GUILESS_MAIN(TestLedgerSettler)
#include "tst_ledgersettler.moc"
