// The "卡位" rules at work without a window: what the tracker's signals feed in
// (sold counts, new periods, another goods, ticks) and which rule fires.
#include "accounts/PlatformType.h"
#include "tests/support/FakePlatformPages.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TrackerSites.h"
#include "trend/AutoBuyer.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// enabled, low, high, quantity, periods left
using RuleRow = std::array<int, 5>;

AutoBetRule ruleOf(const RuleRow &row)
{
    AutoBetRule rule;
    rule.enabled = row[0] != 0;
    rule.low = row[1];
    rule.high = row[2];
    rule.quantity = row[3];
    rule.periodsLeft = row[4];
    return rule;
}

} // namespace

Q_DECLARE_METATYPE(QVector<RuleRow>)
Q_DECLARE_METATYPE(PurchaseTrigger)

class TestAutoBuyer : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void tickWaitsForPeriodOnSale();
    void watchPageCounts_data();
    void watchPageCounts();
    void reactsOnReply_data();
    void reactsOnReply();
    void dailyCap();
    void stopLoss();
    void limitsKeptPerAccount();
};

// Each row: the five rules, then the tracker's signals in order ("sold:S/T", "unknown",
// "period", "goods", and "fire" for a tick), then the rule each "fire" fired (-1: none),
// and every rule's periods left at the end.
void TestAutoBuyer::rules_data()
{
    QTest::addColumn<QVector<RuleRow>>("rules");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QVector<int>>("fires");
    QTest::addColumn<QVector<int>>("periodsLeft");

    const RuleRow off{0, 0, 0, 0, 0};
    QTest::newRow("once per period")
        << QVector<RuleRow>{{1, 100, 200, 5, 3}, off, off, off, off}
        << QStringList{"sold:150/300", "fire", "fire", "sold:160/300", "fire"}
        << QVector<int>{0, -1, -1} << QVector<int>{2, 0, 0, 0, 0};
    QTest::newRow("again after a new period")
        << QVector<RuleRow>{{1, 100, 200, 5, 3}, off, off, off, off}
        << QStringList{"sold:150/300", "fire", "period", "fire", "fire"} << QVector<int>{0, 0, -1}
        << QVector<int>{1, 0, 0, 0, 0};
    QTest::newRow("periods left count down to none")
        << QVector<RuleRow>{off, {1, 0, 50, 2, 2}, off, off, off}
        << QStringList{"sold:10/60", "fire", "period", "fire", "period", "fire", "period", "fire"}
        << QVector<int>{1, 1, -1, -1} << QVector<int>{0, 0, 0, 0, 0};
    QTest::newRow("lower number first, then the next tick")
        << QVector<RuleRow>{off, {1, 10, 60, 2, 1}, off, {1, 0, 50, 4, 1}, off}
        << QStringList{"sold:20/100", "fire", "fire", "fire"} << QVector<int>{1, 3, -1}
        << QVector<int>{0, 0, 0, 0, 0};
    QTest::newRow("range edges")
        << QVector<RuleRow>{{1, 10, 20, 1, 1}, {1, 10, 20, 1, 1}, {1, 10, 20, 1, 1}, off, off}
        << QStringList{"sold:9/30",  "fire", "sold:10/30", "fire",
                       "sold:20/30", "fire", "sold:21/30", "fire"}
        << QVector<int>{-1, 0, 1, -1} << QVector<int>{0, 0, 1, 0, 0};
    QTest::newRow("disarmed never fires")
        << QVector<RuleRow>{{0, 0, 100, 5, 3}, {1, 0, 100, 5, 0}, off, off, off}
        << QStringList{"sold:50/100", "fire", "period", "fire"} << QVector<int>{-1, -1}
        << QVector<int>{3, 0, 0, 0, 0};
    QTest::newRow("sold above total never fires")
        << QVector<RuleRow>{{1, 0, 1000, 5, 3}, off, off, off, off}
        << QStringList{"sold:301/300", "fire"} << QVector<int>{-1} << QVector<int>{3, 0, 0, 0, 0};
    QTest::newRow("negative sold never fires")
        << QVector<RuleRow>{{1, -10, 10, 5, 3}, off, off, off, off}
        << QStringList{"sold:-1/300", "fire"} << QVector<int>{-1} << QVector<int>{3, 0, 0, 0, 0};
    // The count before an out-of-range one is not bought on either.
    QTest::newRow("out of range replaces an earlier count")
        << QVector<RuleRow>{{1, 0, 1000, 5, 3}, off, off, off, off}
        << QStringList{"sold:50/300", "sold:400/300", "fire"} << QVector<int>{-1}
        << QVector<int>{3, 0, 0, 0, 0};
    QTest::newRow("no count yet never fires")
        << QVector<RuleRow>{{1, 0, 100, 5, 3}, off, off, off, off} << QStringList{"fire"}
        << QVector<int>{-1} << QVector<int>{3, 0, 0, 0, 0};
    QTest::newRow("unreadable count never fires")
        << QVector<RuleRow>{{1, 0, 300, 5, 3}, off, off, off, off}
        << QStringList{"sold:50/300", "unknown", "fire", "fire"} << QVector<int>{-1, -1}
        << QVector<int>{3, 0, 0, 0, 0};
    QTest::newRow("a readable count after an unreadable one fires")
        << QVector<RuleRow>{{1, 0, 300, 5, 3}, off, off, off, off}
        << QStringList{"unknown", "fire", "sold:70/300", "fire"} << QVector<int>{-1, 0}
        << QVector<int>{2, 0, 0, 0, 0};
    QTest::newRow("another goods clears every rule")
        << QVector<RuleRow>{{1, 0, 100, 5, 3}, {1, 0, 100, 6, 2}, off, off, off}
        << QStringList{"sold:50/100", "goods", "sold:50/100", "fire"} << QVector<int>{-1}
        << QVector<int>{0, 0, 0, 0, 0};
}

void TestAutoBuyer::rules()
{
    QFETCH(QVector<RuleRow>, rules);
    QFETCH(QStringList, events);
    QFETCH(QVector<int>, fires);
    QFETCH(QVector<int>, periodsLeft);

    // Not watching: the purchaser refuses every purchase, and sends nothing.
    TrendTracker tracker;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    for (int i = 0; i < 5; ++i)
        buyer.rules()[size_t(i)] = ruleOf(rules.at(i));
    QSignalSpy fired(&buyer, &AutoBuyer::fired);

    QVector<int> seen;
    for (const QString &event : events) {
        if (event.startsWith(QLatin1String("sold:"))) {
            const QStringList counts = event.mid(5).split(QLatin1Char('/'));
            emit tracker.soldChanged(counts.at(0).toInt(), counts.at(1).toInt());
        } else if (event == QLatin1String("unknown")) {
            emit tracker.soldUnknown();
        } else if (event == QLatin1String("period")) {
            emit tracker.periodChanged(seen.size() + 1);
        } else if (event == QLatin1String("goods")) {
            emit tracker.goodsChanged();
        } else {
            QCOMPARE(event, QStringLiteral("fire"));
            const int before = fired.count();
            const int index = buyer.fire();
            seen << index;
            // One signal per fired rule, with that rule's quantity.
            QCOMPARE(fired.count(), before + (index >= 0 ? 1 : 0));
            if (index >= 0) {
                QCOMPARE(fired.last().at(0).toInt(), index);
                QCOMPARE(fired.last().at(1).toInt(), rules.at(index)[3]);
            }
        }
    }
    QCOMPARE(seen, fires);
    QVector<int> left;
    for (const AutoBetRule &rule : buyer.rules())
        left << rule.periodsLeft;
    QCOMPARE(left, periodsLeft);
}

void TestAutoBuyer::tickWaitsForPeriodOnSale()
{
    TrendTracker tracker;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    buyer.rules()[0] = ruleOf({1, 0, 100, 5, 3});
    emit tracker.soldChanged(50, 100);
    QSignalSpy fired(&buyer, &AutoBuyer::fired);
    // The tracker does not watch: its ticks fire nothing and consume nothing.
    emit tracker.autoBetTick();
    buyer.onTick();
    QCOMPARE(fired.count(), 0);
    QVERIFY(!buyer.rules()[0].fired);
    QCOMPARE(buyer.rules()[0].periodsLeft, 3);
    // The count itself is there: asked directly, the rule fires.
    QCOMPARE(buyer.fire(), 0);
}

void TestAutoBuyer::watchPageCounts_data()
{
    QTest::addColumn<QString>("remaining"); // the "剩余人次" block; empty: no block at all
    QTest::addColumn<bool>("fires");
    QTest::newRow("readable") << "260" << true;
    QTest::newRow("remaining missing") << "" << false;
    QTest::newRow("remaining garbled") << "二百六十" << false;
}

void TestAutoBuyer::watchPageCounts()
{
    QFETCH(QString, remaining);
    QFETCH(bool, fires);
    TestSupport::cleanWorkingDirectory();
    TrackerSites sites;
    sites.web().route("GET", "/detail/1234.html",
                      ScriptedReply::ok(FakePages::neteaseDetail(
                          QStringLiteral("301000009"), QStringLiteral("300"), remaining)));
    const std::unique_ptr<TrendTracker> watching =
        sites.watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(watching);
    TrendTracker &tracker = *watching;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    // Read as 0, a missing remainder would make the count 300: inside this range.
    buyer.rules()[0] = ruleOf({1, 0, 300, 1, 1});
    QSignalSpy fired(&buyer, &AutoBuyer::fired);
    tracker.onUpdateWatch();
    QTRY_VERIFY(tracker.canBuy() && !tracker.watchInFlight());
    emit tracker.autoBetTick();
    QCOMPARE(fired.count(), fires ? 1 : 0);
    QCOMPARE(buyer.sold().has_value(), fires);
    if (fires)
        QCOMPARE(*buyer.sold(), 40);
}

// "即时卡位": each watch reply, answered without any tick, as "period:remaining" of a
// 300-share period; the rule each reply fired (-1: none).
void TestAutoBuyer::reactsOnReply_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QVector<RuleRow>>("rules");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QVector<int>>("fires");
    const RuleRow off{0, 0, 0, 0, 0};
    QTest::newRow("one rule per reply, lower number first")
        << true << QVector<RuleRow>{off, {1, 0, 100, 1, 5}, {1, 0, 100, 1, 5}, off, off}
        << QStringList{"9:260", "9:250", "9:240"} << QVector<int>{1, 2, -1};
    QTest::newRow("a reply that changes nothing fires nothing")
        << true << QVector<RuleRow>{off, {1, 0, 100, 1, 5}, {1, 0, 100, 1, 5}, off, off}
        << QStringList{"9:260", "9:260", "9:260", "9:250"} << QVector<int>{1, -1, -1, 2};
    QTest::newRow("once per period, again in the next")
        << true << QVector<RuleRow>{{1, 0, 100, 1, 5}, off, off, off, off}
        << QStringList{"9:260", "9:250", "10:290", "10:280"} << QVector<int>{0, -1, 0, -1};
    QTest::newRow("out of range, then in range")
        << true << QVector<RuleRow>{{1, 30, 100, 1, 5}, off, off, off, off}
        << QStringList{"9:290", "9:280", "9:270"} << QVector<int>{-1, -1, 0};
    QTest::newRow("off: replies wait for the tick")
        << false << QVector<RuleRow>{{1, 0, 100, 1, 5}, off, off, off, off}
        << QStringList{"9:260", "9:250"} << QVector<int>{-1, -1};
}

void TestAutoBuyer::reactsOnReply()
{
    QFETCH(bool, on);
    QFETCH(QVector<RuleRow>, rules);
    QFETCH(QStringList, replies);
    QFETCH(QVector<int>, fires);
    TestSupport::cleanWorkingDirectory();
    TrackerSites sites;
    TestHttpServer &web = sites.web();
    auto page = [](const QString &period, const QString &remaining) {
        return FakePages::neteaseDetail(QString::number(301000000 + period.toInt()),
                                        QStringLiteral("300"), remaining);
    };

    const std::unique_ptr<TrendTracker> watching =
        sites.watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(watching);
    TrendTracker &tracker = *watching;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    buyer.setReactOnReply(on);
    for (int i = 0; i < 5; ++i)
        buyer.rules()[size_t(i)] = ruleOf(rules.at(i));
    QSignalSpy fired(&buyer, &AutoBuyer::fired);

    QVector<int> seen;
    for (const QString &reply : replies) {
        const QStringList parts = reply.split(QLatin1Char(':'));
        web.route("GET", "/detail/1234.html", ScriptedReply::ok(page(parts.at(0), parts.at(1))));
        const int before = fired.count();
        // Watch pages only: a purchase's cart request may reach the site in between.
        const auto watchRequests = [&web] {
            int n = 0;
            for (const RecordedRequest &request : web.requests())
                n += request.path() == "/detail/1234.html";
            return n;
        };
        const int answered = watchRequests();
        tracker.onUpdateWatch();
        QTRY_VERIFY(watchRequests() > answered && !tracker.watchInFlight());
        QCOMPARE(tracker.currentPeriod(), 301000000 + parts.at(0).toInt());
        QVERIFY(fired.count() <= before + 1);
        seen << (fired.count() > before ? fired.last().at(0).toInt() : -1);
    }
    QCOMPARE(seen, fires);
}

// A rule that would take the day's spending by rules past the cap does not fire; the
// next armed rule may. Reaching the cap exactly is allowed. Told once per period and rule.
void TestAutoBuyer::dailyCap()
{
    TrendTracker tracker;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    buyer.rules()[0] = ruleOf({1, 0, 100, 10, 5});
    buyer.rules()[1] = ruleOf({1, 0, 100, 2, 5});
    SpendingLimits limits;
    limits.dailyCapYuan = 100;
    buyer.setLimits(limits);
    qint64 spentToday = 90;
    buyer.setSpending([&spentToday] { return SpendingSoFar{spentToday, 0, 0}; });
    QSignalSpy held(&buyer, &AutoBuyer::limitHeld);
    emit tracker.soldChanged(50, 300);

    QCOMPARE(buyer.fire(), 0); // 90 + 10: the cap exactly
    QCOMPARE(held.count(), 0);

    emit tracker.periodChanged(2);
    spentToday = 91; // 10 more would pass the cap by one
    QCOMPARE(buyer.fire(), 1);
    QCOMPARE(held.count(), 1);
    QCOMPARE(held.last().at(0).toInt(), 0);
    QCOMPARE(held.last().at(1).toString(), QStringLiteral("卡位1 未触发：已达每日限额 100 元"));
    QCOMPARE(buyer.rules()[0].periodsLeft, 4); // held back, not used up
    QCOMPARE(buyer.fire(), -1);
    QCOMPARE(held.count(), 1); // once per period

    emit tracker.periodChanged(3);
    spentToday = 99;
    QCOMPARE(buyer.fire(), -1);
    QCOMPARE(held.count(), 3); // both rules, told again in the new period

    // A new day: nothing spent yet.
    spentToday = 0;
    QCOMPARE(buyer.fire(), 0);
}

// A rule whose purchase would take the loss since the chosen day (spent less won) past the
// stop-loss does not fire; wins make room again. The hold says what the rule would have bought.
void TestAutoBuyer::stopLoss()
{
    qRegisterMetaType<PurchaseTrigger>();
    TrendTracker tracker;
    Purchaser purchaser(&tracker);
    AutoBuyer buyer(&tracker, &purchaser);
    buyer.rules()[1] = ruleOf({1, 20, 80, 6, 5});
    SpendingLimits limits;
    limits.stopLossYuan = 50;
    limits.stopLossSince = QDate(2026, 12, 1);
    buyer.setLimits(limits);
    SpendingSoFar soFar{0, 244, 200};
    buyer.setSpending([&soFar] { return soFar; });
    QSignalSpy held(&buyer, &AutoBuyer::limitHeld);
    QSignalSpy heldBack(&buyer, &AutoBuyer::heldBack);
    QSignalSpy fired(&buyer, &AutoBuyer::fired);
    emit tracker.soldChanged(50, 300);

    QCOMPARE(buyer.fire(), 1); // 44 lost + 6: the stop-loss exactly
    emit tracker.periodChanged(2);
    soFar.spentSince = 245; // 6 more would pass it by one
    QCOMPARE(buyer.fire(), -1);
    QCOMPARE(held.count(), 1);
    QCOMPARE(held.last().at(1).toString(),
             QStringLiteral("卡位2 未触发：自 2026-12-01 起亏损将超过止损 50 元"));
    QCOMPARE(heldBack.count(), 1);
    const PurchaseTrigger trigger = heldBack.last().at(0).value<PurchaseTrigger>();
    QCOMPARE(trigger.rule, 2);
    QCOMPARE(trigger.low, 20);
    QCOMPARE(trigger.high, 80);
    QCOMPARE(trigger.quantity, 6);
    QCOMPARE(trigger.sold, 50);
    QCOMPARE(heldBack.last().at(1).toString(), held.last().at(1).toString());

    soFar.wonSince = 201; // a win makes room
    QCOMPARE(buyer.fire(), 1);
    QCOMPARE(fired.count(), 2);
    QCOMPARE(held.count(), 1);
}

// The cap of each sub-account in config.ini, as the dialog stores it.
void TestAutoBuyer::limitsKeptPerAccount()
{
    TestSupport::cleanWorkingDirectory();
    TrendTracker one;
    one.setType(PlatformType::Netease);
    one.setAccountInfo(QStringLiteral("n1@163.com"), QStringLiteral("一号"));
    Purchaser purchaser(&one);
    AutoBuyer buyer(&one, &purchaser);
    SpendingLimits limits;
    limits.dailyCapYuan = 250;
    buyer.setLimits(limits);
    buyer.storeLimits();

    AutoBuyer again(&one, &purchaser);
    again.loadLimits();
    QCOMPARE(again.limits().dailyCapYuan, 250);
    TrendTracker other;
    other.setType(PlatformType::Yyg);
    other.setAccountInfo(QStringLiteral("n1@163.com"), QStringLiteral("一号"));
    AutoBuyer elsewhere(&other, &purchaser);
    elsewhere.loadLimits();
    QCOMPARE(elsewhere.limits().dailyCapYuan, 0);
}

QTEST_GUILESS_MAIN(TestAutoBuyer)
#include "tst_autobuyer.moc"
