// The record tabs of signed-in dashboards on a real Mirasim: purchases, wins
// and the profit totals agree with Mirasim's own records, and a sale price
// changes the profit and is still there after Mirasim restarts.
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "records/BalanceRecordWidget.h"
#include "records/DashboardWindow.h"
#include "records/HistoryWidget.h"
#include "records/ProfitRun.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "records/SetGoodsValue.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "shell/core/OpenDashboards.h"
#include "signin/LoginWindow.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

const auto listOf = &MirasimProcess::listOf;
// Points to a static member, so it can be called like a plain function, with no MirasimProcess
// object.
const auto number = &MirasimProcess::number;

// What Mirasim's own store says one account bought and won.
struct SimRecords
{
    int periods = 0; // periods with at least one purchase of the account
    // Summed over all the periods counted above.
    int shares = 0;
    qint64 yuan = 0; // shares times the goods' yuan per share
    // Counted among the periods the account bought into.
    int wins = 0;
    // Distinct goods bought; the profit table must have as many rows besides its total.
    QSet<qint64> goods;
    QMap<qint64, QString> goodsNames;
};

// Reads the total row at the bottom of the profit table. Grouping commas are removed first, as
// toInt() would fail on "1,234" and return 0. The table must have a row with an item in that
// column.
int lastRowNumber(const QTableWidget *table, int column)
{
    return table->item(table->rowCount() - 1, column)->text().remove(QLatin1Char(',')).toInt();
}

} // namespace

class TestEndToEndRecords : public QObject
{
    Q_OBJECT

private:
    // Declared before the desk, so it is destroyed after it and the simulator outlives the windows
    // that talk to it.
    MirasimProcess m_sim;
    DemoDesk m_desk;
    QString m_token;
    QMap<int, QString> m_storedPrices; // platform -> goods id priced at 88888

    MainWindow *mainWindow() const { return m_desk.mainWindow(); }

    // Adds up one account's purchases from the simulator's admin replies, independently of the
    // dashboard's own code. It makes one request for the goods, one for the periods and then one
    // per period, so the cost grows with the number of periods.
    SimRecords simRecords(int type, qint64 uid) const
    {
        SimRecords records;
        QMap<qint64, qint64> unitOfGoods;
        for (const QJsonValue &value :
             m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type))
                 .value(QStringLiteral("goods"))
                 .toArray())
            unitOfGoods.insert(number(value.toObject().value(QStringLiteral("id"))),
                               number(value.toObject().value(QStringLiteral("unit"))));
        const QJsonArray periods =
            m_sim.adminGet(QStringLiteral("/admin/periods?platform=%1").arg(type))
                .value(QStringLiteral("periods"))
                .toArray();
        for (const QJsonValue &value : periods) {
            const QJsonObject period = value.toObject();
            // Purchases are asked for by the period's "row", not by a period number.
            const QJsonArray buys =
                m_sim
                    .adminGet(QStringLiteral("/admin/purchases?period=%1")
                                  .arg(number(period.value(QStringLiteral("row")))))
                    .value(QStringLiteral("purchases"))
                    .toArray();
            // Several purchases in one period are added together: counts of 3 and 2 make one
            // period with 5 shares. This matches the purchase tab, which shows one row per period.
            int shares = 0;
            for (const QJsonValue &buy : buys) {
                if (number(buy.toObject().value(QStringLiteral("uid"))) == uid)
                    shares += int(number(buy.toObject().value(QStringLiteral("count"))));
            }
            if (shares == 0)
                continue;
            ++records.periods;
            records.shares += shares;
            // Goods without a known unit, or with a unit of 0, count as 1 yuan a share. For
            // example, 5 shares at a unit of 10 add 50 yuan.
            records.yuan +=
                shares * qMax<qint64>(1, unitOfGoods.value(
                                             number(period.value(QStringLiteral("goods"))), 1));
            records.goods.insert(number(period.value(QStringLiteral("goods"))));
            // A winner's uid counts only when the state is 2, and periods without a purchase of
            // the account were skipped above.
            if (number(period.value(QStringLiteral("state"))) == 2 &&
                number(period.value(QStringLiteral("winnerUid"))) == uid)
                ++records.wins;
        }
        return records;
    }

private slots:
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // Fixes how numbers are grouped in text, whatever the machine's own settings:
        // lastRowNumber strips commas and would misread another separator.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(m_sim.start(23, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        // The hosts file has to be in place before the sign-in below, so that the application
        // talks to this simulator.
        m_sim.installHostsIni();
        QVERIFY(m_desk.signIn());
    }

    void cleanupTestCase() { m_desk.close(); }

    void tabsAgreeWithMirasim_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::newRow("netease") << int(PlatformType::Netease)
                                 << QStringLiteral("qingfeng2016@mira163.test");
        QTest::newRow("yyg") << int(PlatformType::Yyg) << QStringLiteral("15800001111");
    }

    void tabsAgreeWithMirasim()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        QVERIFY(dashboard);
        const SimRecords sim = simRecords(type, dashboard->account().uid);
        QVERIFY(sim.periods > 20);
        QVERIFY(sim.wins > 0);

        // Purchases: the largest count the selector offers, one row per period bought.
        BuyRecordWidget *buys = dashboard->buyRecordTab();
        buys->countCombo()->setCurrentIndex(buys->countCombo()->count() - 1);
        const int asked = buys->countCombo()->currentData().toInt();
        WidgetTestKit::chooseTab(dashboard->tabWidget(), buys);
        QVERIFY(WidgetTestKit::press(buys->watchButton()));
        QTRY_COMPARE_WITH_TIMEOUT(buys->table()->rowCount(), qMin(asked, sim.periods), 10000);

        // Wins: every one ("全部" on Yyg, "最近30条" on NetEase), each once.
        WinRecordWidget *wins = dashboard->winRecordTab();
        wins->countCombo()->setCurrentIndex(wins->countCombo()->count() - 1);
        WidgetTestKit::chooseTab(dashboard->tabWidget(), wins);
        QVERIFY(WidgetTestKit::press(wins->watchButton()));
        QTRY_COMPARE_WITH_TIMEOUT(wins->table()->rowCount(), qMin(sim.wins, 30), 10000);
        QSet<QString> wonPeriods;
        for (int row = 0; row < wins->table()->rowCount(); ++row)
            wonPeriods.insert(wins->table()->item(row, 1)->text());
        QCOMPARE(wonPeriods.size(), wins->table()->rowCount());

        // Profit: every purchase of the last three months, totalled per goods.
        BalanceRecordWidget *profit = dashboard->balanceRecordTab();
        profit->rangeCombo()->setCurrentIndex(3);
        WidgetTestKit::chooseTab(dashboard->tabWidget(), profit);
        QVERIFY(WidgetTestKit::press(profit->startButton()));
        QTRY_VERIFY_WITH_TIMEOUT(profit->startButton()->isEnabled(), 30000);
        QTableWidget *table = profit->table();
        QCOMPARE(table->item(table->rowCount() - 1, 1)->text(), QStringLiteral("总计"));
        QCOMPARE(table->rowCount() - 1, sim.goods.size());
        QCOMPARE(lastRowNumber(table, 2), sim.periods);
        QCOMPARE(lastRowNumber(table, 4), sim.wins);
        qInfo("Mirasim: %d periods, %d shares, %lld yuan, %d wins", sim.periods, sim.shares,
              sim.yuan, sim.wins);
        // The cost in yuan: one a share on Yyg, the goods' own share price on NetEase.
        QCOMPARE(qint64(lastRowNumber(table, 3)), sim.yuan);
        if (type == PlatformType::Yyg)
            QCOMPARE(sim.yuan, qint64(sim.shares));

        // A sale price for a goods with a win changes its profit at once.
        int wonRow = -1;
        for (int row = 0; row + 1 < table->rowCount() && wonRow < 0; ++row) {
            if (table->item(row, 4)->text().toInt() > 0)
                wonRow = row;
        }
        QVERIFY(wonRow >= 0);
        const QString goodsId = table->item(wonRow, 0)->text();
        const int before = lastRowNumber(table, 6);
        profit->onCellDbClick(wonRow, 1);
        SetGoodsValue *dialog = profit->priceDialog();
        QVERIFY(dialog);
        dialog->priceEdit()->setText(QStringLiteral("88888"));
        QVERIFY(WidgetTestKit::press(dialog->submitButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(profit->startButton()->isEnabled() && table->rowCount() > 1,
                                 30000);
        QVERIFY(lastRowNumber(table, 6) >= before + 88888);
        const QJsonObject stored = profit->run()->salePrices();
        QCOMPARE(stored.value(goodsId).toInt(), 88888);

        m_token = profit->run()->token();
        m_storedPrices.insert(type, goodsId);
        dashboard->closeDashboard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The vendor keeps the prices: after a restart of Mirasim a fresh run reads them back.
    void salePricesSurviveRestart()
    {
        // Both platform rows must have got as far as storing a price, or this test would check
        // less than it claims.
        QCOMPARE(m_storedPrices.size(), 2);
        // The directory is taken from the first process and handed to the second, so that the
        // restarted simulator opens the same data.
        const QString dataDir = m_sim.dataDir();
        QVERIFY(m_sim.stop());
        QVERIFY2(m_sim.start(23, {QStringLiteral("--speed"), QStringLiteral("0")}, dataDir),
                 qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();
        for (auto it = m_storedPrices.cbegin(); it != m_storedPrices.cend(); ++it) {
            // A new run per platform has no prices in memory, so whatever it reports came from the
            // vendor's reply.
            ProfitRun fresh;
            fresh.setType(it.key());
            fresh.setToken(m_token);
            fresh.requestSalePrices();
            // A price not yet received reads as 0, and the check is repeated until the reply
            // arrives or ten seconds pass.
            QTRY_COMPARE_WITH_TIMEOUT(fresh.salePrices().value(it.value()).toInt(), 88888, 10000);
        }
    }
};

QTEST_MAIN(TestEndToEndRecords)
#include "tst_e2e_records.moc"
