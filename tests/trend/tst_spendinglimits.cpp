// The limits on automatic buying: a daily cap counted in China days, a stop-loss
// since a chosen day, both met exactly but never passed, and their keys in config.ini;
// the running totals they read, kept from the ledger's rows as they change.
#include "shell/core/ChinaTime.h"
#include "trend/SpendingLimits.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Checks purchase limits at three levels: the verdict on one purchase, the day arithmetic and
// config keys behind it, and the running totals that feed it. The verdict tests pass hand-made
// sums to judgeRulePurchase, while runningTotals builds such sums from ledger attempts, first
// noted one by one, then loaded from memory and from a ledger file. Fixed dates in December 2026
// are passed in as today, so results don't depend on the clock. The test slots share no state;
// each builds its own limits, tallies and temporary folder.
Q_DECLARE_METATYPE(LimitVerdict)

namespace {

// An attempt of goods 25001 at China time `day` `hh:mm`.
LedgerAttempt attemptAt(qint64 id, const QDate &day, int hour, int rule, int quantity,
                        int period = 300)
{
    // Outcome, settlement, draw and account keep their defaults, so a test sets only what it is
    // about. Callers pass rule 0 for a purchase made by hand. The default period of 300 puts
    // attempts in the same period unless a test says otherwise, which matters once wins are
    // counted.
    LedgerAttempt a;
    a.id = id;
    a.goodsId = QStringLiteral("25001");
    a.period = period;
    a.rule = rule;
    a.quantity = quantity;
    a.triggeredMs = ChinaTime::startOf(day).addSecs(hour * 3600).toMSecsSinceEpoch();
    return a;
}

} // namespace

// QtTest runs the private slots in turn and feeds verdicts() one row at a time from
// verdicts_data().
class TestSpendingLimits : public QObject
{
    Q_OBJECT

private slots:
    // A limit of 0 means none. The cap compares ruleSpentToday + yuan with the cap, and the
    // stop-loss compares spentSince - wonSince + yuan with its limit; only a sum above the limit
    // is refused.
    void verdicts_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("stopLoss");
        QTest::addColumn<qint64>("ruleSpentToday");
        QTest::addColumn<qint64>("spentSince");
        QTest::addColumn<qint64>("wonSince");
        QTest::addColumn<qint64>("yuan");
        QTest::addColumn<LimitVerdict>("verdict");
        QTest::newRow("no limits") << 0 << 0 << qint64(1000000) << qint64(1000000) << qint64(0)
                                   << qint64(500) << LimitVerdict::Allowed;
        // 90 + 10 = 100 just meets the cap; in the next row 90 + 11 = 101 is over it.
        QTest::newRow("cap reached exactly") << 100 << 0 << qint64(90) << qint64(0) << qint64(0)
                                             << qint64(10) << LimitVerdict::Allowed;
        QTest::newRow("cap passed by one share") << 100 << 0 << qint64(90) << qint64(0) << qint64(0)
                                                 << qint64(11) << LimitVerdict::DailyCap;
        QTest::newRow("cap already reached") << 100 << 0 << qint64(100) << qint64(0) << qint64(0)
                                             << qint64(1) << LimitVerdict::DailyCap;
        // The loss so far is 240 - 200 = 40, so 10 more meets the limit of 50 and 11 more passes
        // it.
        QTest::newRow("stop-loss reached exactly")
            << 0 << 50 << qint64(0) << qint64(240) << qint64(200) << qint64(10)
            << LimitVerdict::Allowed;
        QTest::newRow("stop-loss passed") << 0 << 50 << qint64(0) << qint64(240) << qint64(200)
                                          << qint64(11) << LimitVerdict::StopLoss;
        // 1000 - 999 + 49 = 50: the net loss counts, not the gross spending.
        QTest::newRow("wins make room") << 0 << 50 << qint64(0) << qint64(1000) << qint64(999)
                                        << qint64(49) << LimitVerdict::Allowed;
        // Both limits are broken here (11 over 10, and 101 over 5), which pins the order in which
        // they are reported.
        QTest::newRow("cap first when both") << 10 << 5 << qint64(10) << qint64(100) << qint64(0)
                                             << qint64(1) << LimitVerdict::DailyCap;
    }
    void verdicts()
    {
        QFETCH(int, cap);
        QFETCH(int, stopLoss);
        QFETCH(qint64, ruleSpentToday);
        QFETCH(qint64, spentSince);
        QFETCH(qint64, wonSince);
        QFETCH(qint64, yuan);
        SpendingLimits limits;
        limits.dailyCapYuan = cap;
        limits.stopLossYuan = stopLoss;
        // Set for every row, since a stop-loss amount without a valid day is ignored and the
        // stop-loss rows would then come out as Allowed.
        limits.stopLossSince = QDate(2026, 12, 1);
        const SpendingSoFar soFar{ruleSpentToday, spentSince, wonSince};
        // QTEST compares with the current row's "verdict" column, which is why LimitVerdict has to
        // be a metatype.
        QTEST(judgeRulePurchase(limits, soFar, yuan), "verdict");
    }

    // A stop-loss without its day is no stop-loss.
    void stopLossNeedsItsDay()
    {
        // The day stays invalid, so even 1000 already spent against a limit of 10 refuses nothing.
        SpendingLimits limits;
        limits.stopLossYuan = 10;
        QVERIFY(!limits.any());
        QCOMPARE(judgeRulePurchase(limits, SpendingSoFar{0, 1000, 0}, 100), LimitVerdict::Allowed);
    }

    // The day turns at China's midnight (16:00 UTC), not at this machine's.
    void chinaDays()
    {
        // One second apart: 23:59:59 on the 16th in China, then 00:00:00 on the 17th.
        const QDateTime before(QDate(2026, 12, 16), QTime(15, 59, 59), Qt::UTC);
        const QDateTime after(QDate(2026, 12, 16), QTime(16, 0, 0), Qt::UTC);
        QCOMPARE(ChinaTime::dateOf(before), QDate(2026, 12, 16));
        QCOMPARE(ChinaTime::dateOf(after), QDate(2026, 12, 17));
        QCOMPARE(ChinaTime::startOf(QDate(2026, 12, 17)), after);
        QCOMPARE(ChinaTime::dateOf(ChinaTime::startOf(QDate(2027, 1, 1))), QDate(2027, 1, 1));
    }

    // Each sub-account keeps its own limits, and an odd account name is only a key.
    void keptInConfig()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        SpendingLimits one;
        one.dailyCapYuan = 200;
        one.stopLossYuan = 80;
        one.stopLossSince = QDate(2026, 12, 10);
        {
            // The scope destroys the writing QSettings, which stores its pending values, before a
            // second one opens the same path.
            QSettings config(path, QSettings::IniFormat);
            one.save(config, 1, QStringLiteral("n1@163.com"));
            SpendingLimits other;
            other.dailyCapYuan = 5;
            // Slash is the QSettings group separator, so an account name holding one must still
            // lead back to its own values.
            other.save(config, 2, QStringLiteral("a/b\\c=d"));
        }
        QSettings config(path, QSettings::IniFormat);
        const SpendingLimits back = SpendingLimits::load(config, 1, QStringLiteral("n1@163.com"));
        QCOMPARE(back.dailyCapYuan, 200);
        QCOMPARE(back.stopLossYuan, 80);
        QCOMPARE(back.stopLossSince, QDate(2026, 12, 10));
        QCOMPARE(SpendingLimits::load(config, 2, QStringLiteral("a/b\\c=d")).dailyCapYuan, 5);
        // Number and account together choose the entry: this account was saved under 1 only, so
        // under 2 it has no limits.
        QCOMPARE(SpendingLimits::load(config, 2, QStringLiteral("n1@163.com")).dailyCapYuan, 0);
        QCOMPARE(SpendingLimits::load(config, 1, QStringLiteral("a")).dailyCapYuan, 0);
    }

    void unreadableValuesAreNoLimit()
    {
        QTemporaryDir dir;
        QSettings config(dir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        // Written straight to the keys, because save() takes typed fields and could not store such
        // text. This also fixes the key layout that existing config files rely on.
        config.setValue(QStringLiteral("autolimit/1/x/dailycap"), QStringLiteral("lots"));
        config.setValue(QStringLiteral("autolimit/1/x/stoploss"), -5);
        config.setValue(QStringLiteral("autolimit/1/x/stoplosssince"), QStringLiteral("yesterday"));
        const SpendingLimits limits = SpendingLimits::load(config, 1, QStringLiteral("x"));
        QCOMPARE(limits.dailyCapYuan, 0);
        QCOMPARE(limits.stopLossYuan, 0);
        QVERIFY(!limits.stopLossSince.isValid());
    }

    // Each change of a row replaces what it counted: pending and unknown count as spent until
    // settled, a hold counts nothing, a win counts once per period, on the day of its first
    // purchase, and only with its value known. Loading the rows gives the same sums.
    void runningTotals()
    {
        const QDate today(2026, 12, 17);
        const QDate since(2026, 12, 16);
        using Outcome = LedgerAttempt::Outcome;
        struct Step
        {
            // Names the step in a failure message. The attempt is held by value, so later changes
            // to rule or lastNight leave earlier steps as they were.
            const char *what;
            LedgerAttempt attempt;
            qint64 ruleToday, spentSince, wonSince;
        };
        LedgerAttempt rule = attemptAt(1, today, 10, 1, 10);
        LedgerAttempt hand = attemptAt(2, today, 11, 0, 5);
        hand.outcome = Outcome::Unknown;
        // Bought on the 15th, a day before since, so neither its 7 yuan nor its later win of 500
        // may show in the sums.
        LedgerAttempt old = attemptAt(3, since.addDays(-1), 23, 2, 7, 280);
        old.outcome = Outcome::Succeeded;
        LedgerAttempt lastNight = attemptAt(4, since, 23, 1, 4, 290); // 15:xx UTC, China's 16th
        lastNight.outcome = Outcome::Succeeded;
        LedgerAttempt held = attemptAt(5, today, 12, 1, 20);
        held.outcome = Outcome::Held;
        // Same goods and period as rule, but another id and another rule: its 2 yuan are added,
        // while its win must not be added again.
        LedgerAttempt samePeriod = attemptAt(6, today, 13, 3, 2);
        samePeriod.outcome = Outcome::Succeeded;
        QVector<Step> steps;
        steps.append({"rule purchase under way", rule, 10, 10, 0});
        rule.outcome = Outcome::Succeeded;
        // Same id as the step before, so the 10 replaces the earlier 10 instead of making 20.
        steps.append({"rule purchase succeeded", rule, 10, 10, 0});
        // A purchase by hand adds to the stop-loss's spending (10 + 5 = 15) but not to the daily
        // cap's.
        steps.append({"unknown by hand counts", hand, 10, 15, 0});
        hand.settlement = LedgerAttempt::Settlement::NotBought;
        steps.append({"settled as not bought", hand, 10, 10, 0});
        steps.append({"before the stop-loss's day", old, 10, 10, 0});
        steps.append({"last China night", lastNight, 10, 14, 0});
        steps.append({"held back counts nothing", held, 10, 14, 0});
        rule.draw = LedgerAttempt::Draw::Won;
        rule.wonYuan = 300;
        steps.append({"won", rule, 10, 14, 300});
        samePeriod.draw = LedgerAttempt::Draw::Won;
        samePeriod.wonYuan = 300;
        steps.append({"the same period won once", samePeriod, 12, 16, 300});
        lastNight.draw = LedgerAttempt::Draw::Won;
        steps.append({"won, value not known", lastNight, 12, 16, 300});
        old.draw = LedgerAttempt::Draw::Won;
        old.wonYuan = 500;
        steps.append({"won before the day", old, 12, 16, 300});
        lastNight.wonYuan = 80;
        // 300 + 80 = 380: noting the row again once its value is known brings in the win that was
        // left out before.
        steps.append({"value learnt", lastNight, 12, 16, 380});

        // One tally goes through all the steps, so each expected triple is cumulative and the
        // order of the steps matters.
        SpendingTally tally;
        QHash<qint64, LedgerAttempt> rows;
        for (const Step &step : qAsConst(steps)) {
            tally.note(step.attempt);
            // Keeps the latest state of each id, for loading the same rows below. QHash gives them
            // back in no fixed order, so the loaded sums must not depend on order.
            rows.insert(step.attempt.id, step.attempt);
            const SpendingSoFar soFar = tally.soFar(today, since);
            QVERIFY2(soFar.ruleSpentToday == step.ruleToday &&
                         soFar.spentSince == step.spentSince && soFar.wonSince == step.wonSince,
                     qPrintable(QStringLiteral("%1: %2 %3 %4")
                                    .arg(QLatin1String(step.what))
                                    .arg(soFar.ruleSpentToday)
                                    .arg(soFar.spentSince)
                                    .arg(soFar.wonSince)));
        }
        // The next China day: the cap starts again, the stop-loss keeps counting.
        QCOMPARE(tally.soFar(today.addDays(1), since).ruleSpentToday, qint64(0));
        // 10 + 2 today and 4 the night before make 16, still counted a day later.
        QCOMPARE(tally.soFar(today.addDays(1), since).spentSince, qint64(16));
        // Without a valid day nothing is summed for the stop-loss.
        QCOMPARE(tally.soFar(today, QDate()).spentSince, qint64(0));

        SpendingTally loaded;
        loaded.load(rows.values().toVector());
        const SpendingSoFar fromRows = loaded.soFar(today, since);
        QCOMPARE(fromRows.ruleSpentToday, qint64(12));
        QCOMPARE(fromRows.spentSince, qint64(16));
        QCOMPARE(fromRows.wonSince, qint64(380));

        // The same rows read from a ledger file (another sub-account's beside them), then an
        // unknown the file held settled and a bought one's draw learnt, as they would be.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ledger.db"));
        {
            LedgerStore store(path);
            QVERIFY(store.isOpen());
            // Copies a purchase of 10 yuan that already counts; if accounts were mixed,
            // ruleSpentToday would read 22 instead of 12.
            LedgerAttempt other = rule;
            other.id = 100;
            other.account = QStringLiteral("other");
            for (LedgerAttempt a : rows.values() + QList<LedgerAttempt>{other}) {
                if (a.account.isEmpty())
                    a.account = QStringLiteral("mine");
                store.update(a);
            }
            // The rows must be written before the tally reads the file by its path.
            QVERIFY(store.flush());
        }
        // Draws are still learnt for today's purchases.
        const qint64 drawsSinceMs = ChinaTime::startOf(today).toMSecsSinceEpoch();
        SpendingTally fromFile;
        QVERIFY(fromFile.load(path, 0, QStringLiteral("mine"), drawsSinceMs));
        const SpendingSoFar read = fromFile.soFar(today, since);
        QCOMPARE(read.ruleSpentToday, qint64(12));
        QCOMPARE(read.spentSince, qint64(16));
        // Includes the 80 won on the 16th, although that purchase lies before drawsSinceMs.
        QCOMPARE(read.wonSince, qint64(380));
        LedgerAttempt unknown = attemptAt(8, today, 14, 1, 9);
        unknown.account = QStringLiteral("mine");
        unknown.outcome = Outcome::Unknown;
        // Period 310 is used by no other row, so its win will count on its own.
        LedgerAttempt undrawn = attemptAt(9, today, 15, 1, 6, 310);
        undrawn.account = QStringLiteral("mine");
        undrawn.outcome = Outcome::Succeeded;
        {
            LedgerStore store(path);
            store.update(unknown);
            store.update(undrawn);
            QVERIFY(store.flush());
        }
        // Loading again starts afresh: 12 + 9 + 6 = 27, with the earlier 12 not added twice.
        QVERIFY(fromFile.load(path, 0, QStringLiteral("mine"), drawsSinceMs));
        QCOMPARE(fromFile.soFar(today, since).ruleSpentToday, qint64(12 + 9 + 6));
        unknown.settlement = LedgerAttempt::Settlement::NotBought;
        // The row came from the file, not from note(), yet its 9 yuan must be found by id and
        // taken out again.
        fromFile.note(unknown);
        undrawn.draw = LedgerAttempt::Draw::Won;
        undrawn.wonYuan = 40;
        fromFile.note(undrawn);
        QCOMPARE(fromFile.soFar(today, since).ruleSpentToday, qint64(12 + 6));
        QCOMPARE(fromFile.soFar(today, since).wonSince, qint64(380 + 40));
        // A ledger that can't be opened is reported as false, so a caller can tell it from an
        // empty one.
        QVERIFY(!SpendingTally().load(dir.filePath(QStringLiteral("no/such/ledger.db")), 0,
                                      QStringLiteral("mine"), drawsSinceMs));
    }

    // Both limits are set throughout, so a notice quoting the wrong amount would show. An allowed
    // purchase gives an empty text.
    void notices()
    {
        SpendingLimits limits;
        limits.dailyCapYuan = 100;
        limits.stopLossYuan = 30;
        limits.stopLossSince = QDate(2026, 12, 1);
        QCOMPARE(limitNotice(LimitVerdict::DailyCap, limits, 2),
                 QStringLiteral("卡位2 未触发：已达每日限额 100 元"));
        QCOMPARE(limitNotice(LimitVerdict::StopLoss, limits, 5),
                 QStringLiteral("卡位5 未触发：自 2026-12-01 起亏损将超过止损 30 元"));
        QCOMPARE(limitNotice(LimitVerdict::Allowed, limits, 1), QString());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSpendingLimits)
#include "tst_spendinglimits.moc"
