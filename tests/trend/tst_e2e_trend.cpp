// A signed-in sub-account's dashboard follows a goods item on a real Mirasim: the
// current period, balance and chart come from the platform and the vendor's data
// service, and a period that sells out and is drawn joins the chart.
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "shell/core/LogHandler.h"
#include "shell/core/OpenDashboards.h"
#include "signin/LoginWindow.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/BetWidget.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const auto listOf = &MirasimProcess::listOf;
const auto number = &MirasimProcess::number;

// The number a value label shows ("<b> 250</b>": the detail page keeps a blank before it).
int shownNumber(const QLabel *label)
{
    QString text = label->text();
    if (!text.startsWith(QLatin1String("<b>")) || !text.endsWith(QLatin1String("</b>")))
        return -1;
    bool ok = false;
    const int value = text.mid(3, text.size() - 7).trimmed().toInt(&ok);
    return ok ? value : -1;
}

QStringList periodsOf(const TrendChart &chart)
{
    QStringList periods;
    for (const TrendPoint &point : chart.points)
        periods << point.period;
    return periods;
}

} // namespace

class TestEndToEndTrend : public QObject
{
    Q_OBJECT

private:
    MirasimProcess m_sim;
    DemoDesk m_desk;

    MainWindow *mainWindow() const { return m_desk.mainWindow(); }

    // The goods of the platform with the most shares per period: the simulated buyers
    // need longest to fill its next period while the test moves the clock.
    qint64 largestGoods(int type) const
    {
        const QJsonArray goods =
            listOf(m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)));
        qint64 id = 0;
        qint64 total = -1;
        for (const QJsonValue &value : goods) {
            const QJsonObject entry = value.toObject();
            if (number(entry.value(QStringLiteral("total"))) > total) {
                total = number(entry.value(QStringLiteral("total")));
                id = number(entry.value(QStringLiteral("id")));
            }
        }
        return id;
    }

    // The goods' periods in one state (0 on sale, 1 being drawn, 2 drawn), newest first.
    QList<QJsonObject> periods(qint64 goods, int type, int state) const
    {
        QList<QJsonObject> out;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/periods?goods=%1&platform=%2&state=%3")
                                       .arg(goods)
                                       .arg(type)
                                       .arg(state))))
            out << value.toObject();
        std::sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return number(a.value(QStringLiteral("row"))) > number(b.value(QStringLiteral("row")));
        });
        return out;
    }

    static QString text(const QJsonObject &entry, const QString &key)
    {
        const QJsonValue value = entry.value(key);
        return value.isString() ? value.toString() : QString::number(number(value));
    }

private slots:
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // The clock stands still: only the test moves it.
        QVERIFY2(m_sim.start(31, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();

        QVERIFY(m_desk.signIn());
    }

    void cleanupTestCase()
    {
        m_desk.close();
        QVERIFY(openDashboards().isEmpty());
    }

    void drawnPeriodJoinsChart_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("balanceFormat");
        QTest::newRow("netease") << int(PlatformType::Netease)
                                 << QStringLiteral("qingfeng2016@mira163.test")
                                 << QStringLiteral("余额：%1\n红包：%2");
        QTest::newRow("yyg") << int(PlatformType::Yyg) << QStringLiteral("15800001111")
                             << QStringLiteral("余额：%1\n福分：%2");
    }

    void drawnPeriodJoinsChart()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        QFETCH(QString, balanceFormat);
        const bool netease = type == PlatformType::Netease;

        // The account signs in on the main window; a double click opens its dashboard.
        QModelIndex index;
        UserInfoListItem *item = m_desk.signedInItem(type, account, &index);
        QVERIFY(item);
        emit mainWindow()->list(PlatformType::tabIndex(type))->doubleClicked(index);
        DashboardWindow *dashboard = DemoDesk::dashboardOf(account);
        QVERIFY(dashboard);
        QVERIFY(dashboard->isVisible());
        QVERIFY(openDashboards().contains(item->subAccount().avatarUrl));
        BetWidget *trend = dashboard->trendTab();
        QCOMPARE(dashboard->tabWidget()->currentWidget(), trend);
        TrendTracker *tracker = trend->tracker();

        // The balance of the account as the platform keeps it.
        QJsonObject seeded;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/accounts?platform=%1").arg(type)))) {
            if (value.toObject().value(QStringLiteral("account")).toString() == account)
                seeded = value.toObject();
        }
        QVERIFY(!seeded.isEmpty());
        const qint64 yuan = number(seeded.value(QStringLiteral("balanceCents"))) / 100;
        const qint64 bonus =
            number(seeded.value(netease ? QStringLiteral("redPackets") : QStringLiteral("points")));
        QVERIFY(TestSupport::waitFor(
            [&] { return trend->balanceLabel()->text() == balanceFormat.arg(yuan).arg(bonus); },
            15000));

        // Watch the goods: its period on sale, its shares and its drawn periods.
        const qint64 goods = largestGoods(type);
        QVERIFY(goods > 0);
        const QList<QJsonObject> onSale = periods(goods, type, 0);
        QCOMPARE(onSale.size(), 1);
        const QJsonObject current = onSale.first();
        const QString period = text(current, QStringLiteral("period"));
        const int total = current.value(QStringLiteral("total")).toInt();
        const int sold = current.value(QStringLiteral("sold")).toInt();
        QVERIFY(total > 0);

        trend->goodsIdEdit()->setText(QString::number(goods));
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
        QVERIFY(tracker->isWatching());
        QCOMPARE(trend->watchButton()->text(), QStringLiteral("停止"));
        const QString periodTitle = netease
                                        ? QStringLiteral("<b>正在进行第【%1】期</b>").arg(period)
                                        : QStringLiteral("<b>第(%1期)云</b>").arg(period);
        QVERIFY(TestSupport::waitFor(
            [&] {
                // A NetEase chart reply before the first detail page has no total yet.
                return trend->periodLabel()->text() == periodTitle &&
                       tracker->chart().points.size() == 10 &&
                       tracker->chart().axisMaximum == total;
            },
            15000));
        QCOMPARE(shownNumber(trend->totalLabel()), total);
        QCOMPARE(shownNumber(trend->joinedLabel()), sold);
        QCOMPARE(shownNumber(trend->remainingLabel()), total - sold);
        QCOMPARE(trend->progressBar()->maximum(), total);
        QCOMPARE(trend->progressBar()->value(), sold);
        QVERIFY(trend->buyButton()->isEnabled());
        QVERIFY(TestSupport::waitFor(
            [&] {
                return trend->goodsNameLabel()->text().size() > QStringLiteral("<a></a>").size();
            },
            15000));

        // The chart holds the last ten drawn periods, oldest at the left.
        const QList<QJsonObject> drawn = periods(goods, type, 2);
        QVERIFY(drawn.size() >= 10);
        QStringList expected;
        for (int i = 9; i >= 0; --i)
            expected << text(drawn.at(i), QStringLiteral("period"));
        QCOMPARE(periodsOf(tracker->chart()), expected);
        const QStringList before = expected;

        // Buyers fill the period: it is being drawn and lies at the chart's right end.
        QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1").arg(goods))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        QVERIFY(TestSupport::waitFor(
            [&] {
                const TrendChart &chart = tracker->chart();
                return !chart.points.isEmpty() && chart.points.last().period == period;
            },
            15000));
        QCOMPARE(trend->statusLabel()->text(), QStringLiteral("%1期：正在开奖...").arg(period));
        if (netease) {
            // Until the draw the detail page shows the sold-out period without its price block.
            QVERIFY(TestSupport::waitFor(
                [&] {
                    return trend->periodLabel()->text() == QStringLiteral("<b>暂无最新一期……</b>");
                },
                15000));
            QVERIFY(!trend->buyButton()->isEnabled());
            QVERIFY(!trend->autoBetButton()->isEnabled());
        }
        QCOMPARE(tracker->chart().points.last().luckyPos, 0);
        QCOMPARE(tracker->chart().points.last().buyCount, QString());

        // The clock passes the draw delay: the period has its winner, and the next one is on sale.
        QVERIFY(m_sim.advanceClock(50));
        const QList<QJsonObject> nowDrawn = periods(goods, type, 2);
        QVERIFY(!nowDrawn.isEmpty());
        const QJsonObject result = nowDrawn.first();
        QCOMPARE(text(result, QStringLiteral("period")), period);
        const int luckyPos = result.value(QStringLiteral("luckyPos")).toInt();
        const QString winner = result.value(QStringLiteral("winnerNickname")).toString();
        const QString count = text(result, QStringLiteral("winnerCount"));
        QVERIFY(luckyPos >= 1 && luckyPos <= total);
        const QList<QJsonObject> next = periods(goods, type, 0);
        QCOMPARE(next.size(), 1);
        const QString nextPeriod = text(next.first(), QStringLiteral("period"));
        QVERIFY(nextPeriod != period);
        const QString nextTitle = netease
                                      ? QStringLiteral("<b>正在进行第【%1】期</b>").arg(nextPeriod)
                                      : QStringLiteral("<b>第(%1期)云</b>").arg(nextPeriod);
        QVERIFY(
            TestSupport::waitFor([&] { return trend->periodLabel()->text() == nextTitle; }, 15000));

        // The chart reply after that detail page counts the zones against its total.
        QVERIFY(TestSupport::waitFor(
            [&] {
                const TrendChart &chart = tracker->chart();
                int counted = 0;
                for (int zone : chart.zones)
                    counted += zone;
                return !chart.points.isEmpty() && chart.points.last().period == period &&
                       chart.points.last().luckyPos == luckyPos && chart.axisMaximum == total &&
                       counted == 10;
            },
            15000));
        const TrendChart &chart = tracker->chart();
        QCOMPARE(periodsOf(chart), before.mid(1) + QStringList{period});
        QCOMPARE(chart.points.last().winner, winner);
        QCOMPARE(chart.points.last().buyCount, count);
        QCOMPARE(trend->statusLabel()->text(),
                 QStringLiteral("<b>%1期获奖者: %2 (购买%3次)</b>").arg(period, winner, count));
        QCOMPARE(trend->categoryAxis()->categories().last(),
                 period.size() < 6 ? period.rightJustified(6, QLatin1Char('0')) : period);
        QCOMPARE(trend->trendLine()->points().last(), QPointF(9, luckyPos));

        // Closing the dashboard frees its key.
        dashboard->closeDashboard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!openDashboards().contains(item->subAccount().avatarUrl));
    }
};

QTEST_MAIN(TestEndToEndTrend)
#include "tst_e2e_trend.moc"
