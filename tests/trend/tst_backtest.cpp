// The replay of the "卡位" rules over drawn periods, against figures worked out
// by hand on a small table whose third period has a smaller total.
#include "trend/Backtest.h"

#include <QtTest>

using Backtest::DrawnPeriod;

namespace {

AutoBetRule rule(int low, int high, int quantity, bool enabled = true)
{
    AutoBetRule r;
    r.enabled = enabled;
    r.low = low;
    r.high = high;
    r.quantity = quantity;
    r.periodsLeft = 1; // not applied by the replay
    return r;
}

QVector<DrawnPeriod> table()
{
    return {
        {QStringLiteral("301"), 100, 25, 100},
        {QStringLiteral("302"), 100, 60, 120}, // the user values this one higher
        {QStringLiteral("303"), 50, 12, 50},   // a smaller total
        {QStringLiteral("304"), 100, 31, 100},
    };
}

} // namespace

class TestBacktest : public QObject
{
    Q_OBJECT

private slots:
    void handTable_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("fired");
        QTest::addColumn<int>("shares");
        QTest::addColumn<int>("wins");
        QTest::addColumn<double>("won");
        QTest::addColumn<double>("chance");
        QTest::addColumn<QVector<double>>("curve");
        // Positions 21-30 each time: 301 (25) wins; 10 of 50 in 303 is as likely as 10 of 100.
        QTest::newRow("20-30 ×10") << 20 << 30 << 10 << 4 << 40 << 1 << 100.0
                                   << (10 + 12 + 10 + 10.0) << QVector<double>{90, 80, 70, 60};
        // In 303 only 5 shares are left after 45 (46-50); no win.
        QTest::newRow("45-80 ×10, cut at 303's total")
            << 45 << 80 << 10 << 4 << 35 << 0 << 0.0 << (10 + 12 + 5 + 10.0)
            << QVector<double>{-10, -20, -25, -35};
        // 303 never sells past 49, so a rule from 55 does not fire there; 302's 60 is in 56-61.
        QTest::newRow("55-70 ×6, not in 303")
            << 55 << 70 << 6 << 3 << 18 << 1 << 120.0 << (6 + 7.2 + 6)
            << QVector<double>{-6, 108, 108, 102};
        // A bound of 0: positions 1-25, so 301's winner (25) is the last one bought.
        QTest::newRow("0-0 ×25") << 0 << 0 << 25 << 4 << 100 << 2 << 150.0 << (25 + 30 + 25 + 25.0)
                                 << QVector<double>{75, 50, 75, 50};
    }
    void handTable()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, quantity);
        AutoBetRules rules;
        rules[2] = rule(low, high, quantity);
        const QVector<Backtest::RuleResult> results = Backtest::run(rules, table());
        QCOMPARE(results.size(), 1);
        const Backtest::RuleResult &r = results.first();
        QCOMPARE(r.rule, 3);
        QTEST(r.periodsFired, "fired");
        QFETCH(int, shares);
        QCOMPARE(int(r.shares), shares);
        QCOMPARE(r.cost, double(shares));
        QTEST(r.wins, "wins");
        QTEST(r.valueWon, "won");
        QFETCH(double, chance);
        QVERIFY2(qAbs(r.chanceValue - chance) < 1e-9, qPrintable(QString::number(r.chanceValue)));
        QTEST(r.profitCurve, "curve");
        QCOMPARE(r.profit(), r.profitCurve.last());
        QVERIFY(qAbs(r.chanceCurve.last() - (chance - r.cost)) < 1e-9);
    }

    // Only enabled rules with something to buy and a sensible range take part, in order.
    void whichRulesRun()
    {
        AutoBetRules rules;
        rules[0] = rule(10, 20, 5);
        rules[1] = rule(10, 20, 5, false); // disabled
        rules[2] = rule(10, 20, 0);        // nothing to buy
        rules[3] = rule(30, 20, 5);        // high below low
        rules[4] = rule(90, 95, 5);
        const QVector<Backtest::RuleResult> results = Backtest::run(rules, table());
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).rule, 1);
        QCOMPARE(results.at(1).rule, 5);
        QCOMPARE(results.at(1).periodsFired, 3); // not in 303 (50 shares)
    }

    // Drawing periods, positions outside the total and repeats are sorted out
    // before the replay; a later copy of a period wins; no value means the total.
    void usablePeriods()
    {
        const QVector<DrawnPeriod> in{
            {QStringLiteral("401"), 100, 0, 0},   // still drawing
            {QStringLiteral("402"), 100, 101, 0}, // past the total
            {QStringLiteral("403"), 0, 1, 0},     // no total
            {QStringLiteral("404"), 100, 40, 0},
            {QString(), 100, 40, 0},
            {QStringLiteral("405"), 80, 7, 0},
            {QStringLiteral("404"), 100, 41, 0}, // the same period seen again
        };
        const QVector<DrawnPeriod> out = Backtest::usable(in);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).period, QStringLiteral("404"));
        QCOMPARE(out.at(0).position, 41);
        QCOMPARE(out.at(0).value, 100.0);
        QCOMPARE(out.at(1).period, QStringLiteral("405"));
        QCOMPARE(out.at(1).value, 80.0);
    }
};

QTEST_GUILESS_MAIN(TestBacktest)
#include "tst_backtest.moc"
