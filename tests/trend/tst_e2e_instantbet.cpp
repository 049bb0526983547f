// "即时卡位" and the backtest on a real Mirasim: a rule that reacts on the watch reply buys in
// the period it was armed for, right after the sold count it reacted to, and the ledger
// holds the trigger and the first request; the drawn periods the trend and history tabs
// listed are kept in the ledger's store as Mirasim drew them, and the backtest dialog,
// opened from a dashboard opened again, replays them with the figures Mirasim's records give.
#include "MirasimRecords.h"
#include "accounts/PlatformType.h"
#include "records/DashboardWindow.h"
#include "records/HistoryWidget.h"
#include "shell/core/LogHandler.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/AutoBuyer.h"
#include "trend/BacktestWindow.h"
#include "trend/BetWidget.h"
#include "trend/LedgerStore.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

BacktestWindow *openBacktestWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<BacktestWindow *>(widget);
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

class TestEndToEndInstantBet : public QObject
{
    Q_OBJECT

private:
    MirasimProcess m_sim;
    DemoDesk m_desk;

    static QVector<LedgerAttempt> ledgerOf(const QString &account)
    {
        QVector<LedgerAttempt> mine;
        if (!LedgerStore::shared()->flush())
            return mine;
        for (const LedgerAttempt &a : LedgerStore::readAll(LedgerStore::shared()->path())) {
            if (a.account == account)
                mine << a;
        }
        return mine;
    }

    static bool watch(BetWidget *trend, qint64 goods)
    {
        trend->goodsIdEdit()->setText(QString::number(goods));
        if (!WidgetTestKit::press(trend->watchButton()))
            return false;
        return TestSupport::waitFor(
            [&] { return trend->buyButton()->isEnabled() && trend->tracker()->balance() > 0; },
            15000);
    }

    // Buyers fill the period on sale and it is drawn; the trend tab follows to the next one.
    bool drawPeriod(BetWidget *trend, int type, qint64 goods)
    {
        const int before = trend->tracker()->currentPeriod();
        if (m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1&draw=1").arg(goods))
                .value(QStringLiteral("status"))
                .toInt(-1) != 0)
            return false;
        const QMap<qint64, QJsonObject> onSale = MirasimRecords::periodsOf(m_sim, type, goods, 0);
        return onSale.size() == 1 && TestSupport::waitFor([&] {
                   const int now = trend->tracker()->currentPeriod();
                   return now != before && now == int(onSale.firstKey());
               });
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<PurchaseOutcome>();
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // The clock stands still: only the test moves it, so nobody else buys unseen.
        QVERIFY2(m_sim.start(61, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();
        QVERIFY(m_desk.signIn());
    }

    void cleanupTestCase() { m_desk.close(); }

    void ruleOnReplyAndBacktest_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::newRow("netease") << int(PlatformType::Netease)
                                 << QStringLiteral("juzi_soda@mira163.test");
        QTest::newRow("yyg") << int(PlatformType::Yyg) << QStringLiteral("15800002222");
    }

    void ruleOnReplyAndBacktest()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        QVERIFY(dashboard);
        BetWidget *trend = dashboard->trendTab();
        const qint64 uid = MirasimRecords::uidOf(m_sim, type, account);
        const qint64 goods = MirasimRecords::largestGoods(m_sim, type);
        trend->autoBuyer()->setReactOnReply(true);
        QVERIFY(watch(trend, goods));

        // Armed above the count shown: it can fire only on a later reply.
        const QMap<qint64, QJsonObject> onSale = MirasimRecords::periodsOf(m_sim, type, goods, 0);
        QCOMPARE(onSale.size(), 1);
        const int armedPeriod = int(onSale.firstKey());
        const qint64 armedRow = MirasimProcess::number(onSale.first().value(QStringLiteral("row")));
        const int total =
            int(MirasimProcess::number(onSale.first().value(QStringLiteral("total"))));
        QVERIFY(TestSupport::waitFor([&] {
            return trend->tracker()->currentPeriod() == armedPeriod && trend->autoBuyer()->sold();
        }));
        const int shown = *trend->autoBuyer()->sold();
        AutoBetRule &rule = trend->autoBetRules()[1];
        rule.enabled = true;
        rule.low = shown + 1;
        rule.high = total;
        rule.quantity = 2;
        rule.periodsLeft = 1;
        QSignalSpy outcomes(trend->purchaser(), &Purchaser::finished);
        // The order of accepted replies, ticks and the purchase's start. The window's own
        // slots were connected first, so a purchase started in a reply's handling comes just
        // before that reply's entry, one started on a tick just before the tick's.
        QStringList events;
        TrendTracker *tracker = trend->tracker();
        connect(tracker, &TrendTracker::soldChanged, this, [&] { events << "reply"; });
        connect(tracker, &TrendTracker::autoBetTick, this, [&] { events << "tick"; });
        connect(trend->purchaser(), &Purchaser::started, this, [&] { events << "start"; });
        // Mirasim's buyers pass the low bound; then the clock stands still again.
        int sold = shown;
        for (int second = 0; second < 60 && sold <= shown; ++second) {
            QVERIFY(m_sim.advanceClock(1));
            sold = int(MirasimProcess::number(MirasimRecords::periodsOf(m_sim, type, goods, 0)
                                                  .first()
                                                  .value(QStringLiteral("sold"))));
        }
        QVERIFY2(sold > shown && sold < total, qPrintable(QStringLiteral("sold %1").arg(sold)));
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        QCOMPARE(outcomes.first().first().value<PurchaseOutcome>().kind,
                 PurchaseOutcome::Succeeded);
        // On the reply that showed the count, not on the tick after it.
        QCOMPARE(events.count("start"), 1);
        QCOMPARE(events.value(events.indexOf("start") + 1), QStringLiteral("reply"));
        disconnect(tracker, nullptr, this, nullptr);
        disconnect(trend->purchaser(), nullptr, this, nullptr);

        // The ledger: rule 2 in the armed period, at the sold count Mirasim had, and the
        // moments of the trigger and of the first request.
        const QVector<LedgerAttempt> ledger = ledgerOf(account);
        QCOMPARE(ledger.size(), 1);
        const LedgerAttempt &attempt = ledger.first();
        QCOMPARE(attempt.rule, 2);
        QCOMPARE(attempt.period, armedPeriod);
        QCOMPARE(attempt.soldAtTrigger, sold);
        QCOMPARE(attempt.ruleLow, shown + 1);
        QVERIFY(attempt.triggeredMs > 0);
        QVERIFY(attempt.firstRequestMs >= attempt.triggeredMs);
        QVERIFY(attempt.firstRequestMs - attempt.triggeredMs < 10000);
        // Mirasim's records: its two shares come right after that count, in that period.
        const QVector<MirasimRecords::Purchase> bought =
            MirasimRecords::purchasesOf(m_sim, armedRow, uid);
        QCOMPARE(bought.size(), 1);
        QCOMPARE(bought.first().count, 2);
        QCOMPARE(bought.first().firstPos, attempt.soldAtTrigger + 1);

        // Three periods drawn while watching, the one bought in among them.
        for (int i = 0; i < 3; ++i)
            QVERIFY(drawPeriod(trend, type, goods));
        const QMap<qint64, QJsonObject> drawn = MirasimRecords::periodsOf(m_sim, type, goods, 2);
        QVERIFY(TestSupport::waitFor([&] {
            const QVector<Backtest::DrawnPeriod> &seen = trend->tracker()->drawnPeriods();
            return !seen.isEmpty() && seen.last().period.toLongLong() == drawn.lastKey();
        }));
        QCOMPARE(outcomes.size(), 1); // once per period: periods left ran out
        QVERIFY(WidgetTestKit::press(trend->watchButton()));

        // The history tab lists the last 30 periods.
        HistoryWidget *history = dashboard->historyTab();
        WidgetTestKit::chooseTab(dashboard->tabWidget(), history);
        history->goodsIdEdit()->setText(QString::number(goods));
        history->periodCombo()->setCurrentIndex(2); // "最近30期"
        QVERIFY(WidgetTestKit::press(history->watchButton()));
        QVERIFY(TestSupport::waitFor([&] { return history->table()->rowCount() == 30; }));

        // The store holds each period as Mirasim drew it: the chart's and the history's.
        QVERIFY(LedgerStore::shared()->flush());
        const QVector<Backtest::DrawnPeriod> stored = LedgerStore::readDrawnPeriods(
            LedgerStore::shared()->path(), type, QString::number(goods));
        QVector<Backtest::DrawnPeriod> recorded;
        for (const Backtest::DrawnPeriod &p : stored) {
            QVERIFY2(drawn.contains(p.period.toLongLong()), qPrintable(p.period));
            recorded << MirasimRecords::drawnAsRecorded(p.period.toLongLong(),
                                                        drawn.value(p.period.toLongLong()));
            QCOMPARE(p.total, recorded.last().total);
            QCOMPARE(p.position, recorded.last().position);
        }
        // The newest 30 drawn periods, the bought one among them; older ones only if the
        // chart listed them.
        QVERIFY(stored.size() >= 30);
        QCOMPARE(stored.last().period.toLongLong(), drawn.lastKey());
        QVERIFY(std::any_of(stored.begin(), stored.end(), [&](const Backtest::DrawnPeriod &p) {
            return p.period.toLongLong() == armedPeriod;
        }));

        // Closed and opened again: the new trend tab replays the stored periods.
        dashboard->closeDashboard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dashboard = m_desk.openDashboard(type, account);
        QVERIFY(dashboard);
        trend = dashboard->trendTab();
        QVERIFY(trend->tracker()->drawnPeriods().isEmpty());
        QVERIFY(watch(trend, goods));
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
        AutoBetRules &rules = trend->autoBetRules();
        auto ruleOf = [](int low, int high, int quantity) {
            AutoBetRule r;
            r.enabled = true;
            r.low = low;
            r.high = high;
            r.quantity = quantity;
            return r;
        };
        rules = AutoBetRules{};
        rules[0] = ruleOf(0, total, 5);
        // Rule 2 takes the newest period's winning position: it wins at least once.
        rules[1] = ruleOf(recorded.last().position - 1, total, 3);
        rules[2] = ruleOf(total / 2, total, 30);
        rules[4] = ruleOf(total - 3, total, 10);
        QVERIFY(WidgetTestKit::press(trend->backtestButton()));
        BacktestWindow *window = openBacktestWindow();
        QVERIFY(window);
        QCOMPARE(window->summaryLabel()->text(), QStringLiteral("共%1期已开奖").arg(stored.size()));
        // Recomputed from Mirasim's records of the same periods, row by row.
        // (A win is worth the period's total, as the dialog takes it.)
        const QVector<Backtest::RuleResult> expected =
            Backtest::run(rules, Backtest::usable(recorded));
        QVERIFY(expected.size() == 4 && expected.at(1).wins >= 1);
        QTableWidget *table = window->table();
        QCOMPARE(table->rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const Backtest::RuleResult &r = expected.at(row);
            const QVector<double> figures = {double(r.periodsFired), double(r.shares), r.cost,
                                             double(r.wins),         r.valueWon,       r.profit(),
                                             r.chanceProfit()};
            QCOMPARE(table->item(row, 0)->text(), QStringLiteral("卡位%1").arg(r.rule));
            for (int column = 1; column <= figures.size(); ++column)
                QVERIFY2(qAbs(table->item(row, column)->text().toDouble() -
                              figures.at(column - 1)) < 0.006,
                         qPrintable(QStringLiteral("rule %1 column %2: %3, expected %4")
                                        .arg(r.rule)
                                        .arg(column)
                                        .arg(table->item(row, column)->text())
                                        .arg(figures.at(column - 1))));
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestEndToEndInstantBet)
#include "tst_e2e_instantbet.moc"
