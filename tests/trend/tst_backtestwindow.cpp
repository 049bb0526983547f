// The "回测" dialog: the figures of each rule as the replay gives them, the
// assumption on screen, one line per rule and one chance line beside it.
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/BacktestWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtTest>

using Backtest::DrawnPeriod;

namespace {

// Each value is left at 0, so the replay takes the total instead: 100, 100 and 50. With 304
// dropped, three periods remain, the count the summary has to show.
QVector<DrawnPeriod> periods()
{
    return {{QStringLiteral("301"), 100, 25, 0},
            {QStringLiteral("302"), 100, 60, 0},
            {QStringLiteral("303"), 50, 12, 0},
            {QStringLiteral("304"), 100, 0, 0}}; // still drawing: not replayed
}

// Slots count from 0 and labels from 1, so slot 3 appears as 卡位4. Slot 4 has a usable range and
// quantity but is disabled, so it must add no row. The two enabled rules differ in their last
// number, 1 and 0, and both are still replayed.
AutoBetRules rules()
{
    AutoBetRules r;
    r[0] = {true, 20, 30, 10, false, 1};
    r[3] = {true, 45, 80, 10, false, 0};
    r[4] = {false, 0, 10, 10, false, 1};
    return r;
}

// A cell without an item reads as an empty string, so the list has one entry per column and a gap
// fails the comparison instead of crashing.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

} // namespace

class TestBacktestWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { WidgetTestKit::closeAllWindows(); }

    void showsEveryRuleBesideChance()
    {
        BacktestWindow w;
        w.setData(rules(), periods());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.summaryLabel()->text(), QStringLiteral("共3期已开奖"));
        // Values equal totals here, so a share costing 1 is worth 1 on average. That is why the
        // last cell is 0 in both rows: 30 - 30 and 25 - 25.
        QCOMPARE(w.table()->rowCount(), 2);
        // 21-30 in 301, 302, 303: one win (25, worth 100); chance 10/100·100 twice and 10/50·50.
        QCOMPARE(rowTexts(w.table(), 0),
                 (QStringList{"卡位1", "3", "30", "30", "1", "100", "70", "0"}));
        // 46-55 in 301 and 302, 46-50 in 303: no win.
        QCOMPARE(rowTexts(w.table(), 1),
                 (QStringList{"卡位4", "3", "25", "25", "0", "0", "-25", "0"}));

        // Two series per rule, its own line and then its chance line, in rule order. The cast of
        // the first series below relies on that order.
        const QList<QtCharts::QAbstractSeries *> series = w.chart()->series();
        QCOMPARE(series.size(), 4);
        QStringList names;
        for (QtCharts::QAbstractSeries *s : series)
            names << s->name();
        QCOMPARE(names, (QStringList{"卡位1", "卡位1 随机期望", "卡位4", "卡位4 随机期望"}));
        auto *rule1 = qobject_cast<QtCharts::QLineSeries *>(series.first());
        QVERIFY(rule1);
        QCOMPARE(rule1->count(), 4); // the start and three periods
        // After the periods the profit is 100 - 10 = 90, then 80, then 70. The point's x is the
        // number of periods replayed.
        QCOMPARE(rule1->at(3), QPointF(3, 70));

        QVERIFY(w.assumptionLabel()->isVisible());
        QCOMPARE(w.assumptionLabel()->textFormat(), Qt::PlainText);
        QVERIFY(w.assumptionLabel()->text().contains(QStringLiteral("下限+1")));
        // A wrapped label can be laid out too short and lose its last lines, so its height is held
        // against what the text needs at the current width. This means something only once the
        // window is shown.
        QVERIFY(w.assumptionLabel()->height() >=
                w.assumptionLabel()->heightForWidth(w.assumptionLabel()->width()));
    }

    void saysWhyThereIsNothing_data()
    {
        QTest::addColumn<bool>("withPeriods");
        QTest::addColumn<bool>("withRules");
        QTest::addColumn<QString>("summary");
        QTest::newRow("no drawn period")
            << false << true << QStringLiteral("还没有已开奖的期，无法回测");
        QTest::newRow("no rule") << true << false
                                 << QStringLiteral("共3期；没有启用且购买数量大于 0 的规则");
    }
    // The window is never shown here, so setData itself has to fill the summary and the table.
    // Either input missing leaves no rows.
    void saysWhyThereIsNothing()
    {
        QFETCH(bool, withPeriods);
        QFETCH(bool, withRules);
        BacktestWindow w;
        w.setData(withRules ? rules() : AutoBetRules{},
                  withPeriods ? periods() : QVector<DrawnPeriod>{});
        QTEST(w.summaryLabel()->text(), "summary");
        QCOMPARE(w.table()->rowCount(), withPeriods && withRules ? 2 : 0);
    }

    // A second replay replaces the first, it does not add to it.
    void replayReplaces()
    {
        BacktestWindow w;
        w.setData(rules(), periods());
        AutoBetRules one;
        one[1] = {true, 0, 5, 1, false, 1};
        w.setData(one, periods());
        // The first replay left two rows and four series. Appending would give three and six.
        QCOMPARE(w.table()->rowCount(), 1);
        QCOMPARE(w.table()->item(0, 0)->text(), QStringLiteral("卡位2"));
        QCOMPARE(w.chart()->series().size(), 2);
    }

    // The window is on the heap because WA_DeleteOnClose deletes it. The QPointer turns null at
    // that moment, and the retrying check lets the event loop carry out the deletion.
    void closeButtonCloses()
    {
        auto *w = new BacktestWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<BacktestWindow> alive(w);
        w->setData(rules(), periods());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget *close = w->titleWidget()->closeButton();
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          close->mapTo(w, close->rect().center()));
        QTRY_VERIFY(alive.isNull());
    }
};

QTEST_MAIN(TestBacktestWindow)
#include "tst_backtestwindow.moc"
