/*
 * Shows a replay of the betting rules as a summary line, a table with one row per rule, and a
 * chart. Data enters through setData(), which cleans the periods, runs the replay and passes the
 * results to showResults(); that fills the text and table and then has plot() rebuild the chart.
 * The window keeps neither rules nor periods, so it shows a snapshot until setData() is called
 * again.
 */
#include "trend/BacktestWindow.h"

#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

// showResults() fills its cells by position, so the order here must match the list of values it
// builds for a row.
const QStringList kColumns = {QStringLiteral("规则"),     QStringLiteral("触发期数"),
                              QStringLiteral("份数"),     QStringLiteral("成本(元)"),
                              QStringLiteral("中奖次数"), QStringLiteral("中奖价值(元)"),
                              QStringLiteral("盈亏(元)"), QStringLiteral("随机期望盈亏(元)")};

// One colour per rule number, so a rule's line and its chance line match.
const QColor kRuleColours[] = {QColor(232, 86, 29), QColor(41, 128, 185), QColor(39, 174, 96),
                               QColor(142, 68, 173), QColor(127, 140, 141)};

// Whole amounts lose their decimals and others get two: 12 gives "12" and 12.5 gives "12.50".
QString yuan(double value)
{
    return QString::number(value, 'f', value == qRound64(value) ? 0 : 2);
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

BacktestWindow::BacktestWindow(QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)), m_summary(new QLabel(this)),
      m_table(new QTableWidget(0, kColumns.size(), this)),
      m_assumption(new QLabel(assumptionText(), this)), m_chart(new QChart),
      m_chartView(new QChartView(m_chart, this))
{
    setWindowTitle(QStringLiteral("回测"));
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_titleWidget->closeButton(), &PushButton::clicked, this, &QWidget::close);

    m_summary->setTextFormat(Qt::PlainText);
    m_assumption->setTextFormat(Qt::PlainText);
    m_assumption->setWordWrap(true);
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Leaves room for the header and five rows at the default row height, plus 4 pixels.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              5 * m_table->verticalHeader()->defaultSectionSize() + 4);

    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(220);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->setSpacing(6);
    body->addWidget(m_summary);
    body->addWidget(m_table);
    body->addWidget(m_assumption);
    // Only the chart has a stretch factor, so it takes the extra height when the window grows.
    body->addWidget(m_chartView, 1);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addLayout(body, 1);
    // Done after the body is filled, because its minimum width comes from the widgets in it. The
    // window opens at least 760 wide.
    resize(qMax(760, body->minimumSize().width() + 10), 600);
}

// These sentences describe the arithmetic in Backtest::run(), so a change there has to be matched
// here.
QString BacktestWindow::assumptionText()
{
    return QStringLiteral(
        "假设：规则在售出数到达其下限的每一期都触发一次，买到的位置紧接在下限之后"
        "（下限+1 起），份数超出总份数的部分不计；不计购买期数，每条规则都按全部期数回放。"
        "每份 1 元，中奖价值按该期总份数计。随机期望 = 份数 ÷ 总份数 × 价值，"
        "与实际盈亏的差别多半只是运气。");
}

// With no usable period the replay is skipped, since run() would still return a row of zeros for
// each rule that can fire. The period count goes along separately so that showResults() can tell
// "no periods" from "no active rules".
void BacktestWindow::setData(const AutoBetRules &rules,
                             const QVector<Backtest::DrawnPeriod> &periods)
{
    const QVector<Backtest::DrawnPeriod> usable = Backtest::usable(periods);
    showResults(usable.isEmpty() ? QVector<Backtest::RuleResult>() : Backtest::run(rules, usable),
                usable.size());
}

void BacktestWindow::showResults(const QVector<Backtest::RuleResult> &results, int periods)
{
    if (periods == 0)
        m_summary->setText(QStringLiteral("还没有已开奖的期，无法回测"));
    else if (results.isEmpty())
        m_summary->setText(QStringLiteral("共%1期；没有启用且购买数量大于 0 的规则").arg(periods));
    else
        m_summary->setText(QStringLiteral("共%1期已开奖").arg(periods));

    // The row count follows the new results, so rows of an earlier, longer run disappear. For rows
    // that stay, setItem() deletes the cell it replaces and the table owns the new one.
    m_table->setRowCount(results.size());
    for (int row = 0; row < results.size(); ++row) {
        const Backtest::RuleResult &r = results.at(row);
        const QStringList values = {QStringLiteral("卡位%1").arg(r.rule),
                                    QString::number(r.periodsFired),
                                    QString::number(r.shares),
                                    yuan(r.cost),
                                    QString::number(r.wins),
                                    yuan(r.valueWon),
                                    yuan(r.profit()),
                                    yuan(r.chanceProfit())};
        for (int column = 0; column < values.size(); ++column)
            m_table->setItem(row, column, cell(values.at(column)));
    }
    plot(results);
}

// Rebuilds the chart from nothing on each call. The old series go first, then the axes they were
// attached to.
void BacktestWindow::plot(const QVector<Backtest::RuleResult> &results)
{
    m_chart->removeAllSeries();
    // Removing an axis hands it back to us.
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto *x = new QValueAxis;
    x->setTitleText(QStringLiteral("期"));
    x->setLabelFormat(QStringLiteral("%d"));
    auto *y = new QValueAxis;
    y->setTitleText(QStringLiteral("累计盈亏(元)"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);

    // Starting both at 0 keeps the break-even line inside the vertical range, even when every rule
    // only loses or only wins.
    double low = 0, high = 0;
    int count = 0;
    for (const Backtest::RuleResult &r : results) {
        // Rule numbers start at 1, so rule 1 takes entry 0; the remainder keeps the index inside
        // the five colours.
        const QColor colour = kRuleColours[(r.rule - 1) % 5];
        auto *actual = new QLineSeries;
        actual->setName(QStringLiteral("卡位%1").arg(r.rule));
        actual->setPen(QPen(colour, 2));
        auto *chance = new QLineSeries;
        chance->setName(QStringLiteral("卡位%1 随机期望").arg(r.rule));
        chance->setPen(QPen(colour, 1, Qt::DashLine));
        QVector<QPointF> a, c;
        a.reserve(r.profitCurve.size() + 1);
        c.reserve(r.chanceCurve.size() + 1);
        // Both lines start at the origin, before any period. Curve entry i is then drawn at x = i
        // + 1, the number of periods replayed so far.
        a.append(QPointF(0, 0));
        c.append(QPointF(0, 0));
        for (int i = 0; i < r.profitCurve.size(); ++i) {
            a.append(QPointF(i + 1, r.profitCurve.at(i)));
            c.append(QPointF(i + 1, r.chanceCurve.at(i)));
            low = qMin(low, qMin(r.profitCurve.at(i), r.chanceCurve.at(i)));
            high = qMax(high, qMax(r.profitCurve.at(i), r.chanceCurve.at(i)));
        }
        count = qMax(count, r.profitCurve.size());
        // Handing over the whole list replaces the points in one step instead of signalling each
        // one.
        actual->replace(a);
        chance->replace(c);
        for (QLineSeries *series : {actual, chance}) {
            // A series has to be in the chart before an axis of that chart can be attached to it.
            m_chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        }
    }
    // Without results the count is 0, and the lower limit of 1 keeps the axis from collapsing to a
    // single point.
    x->setRange(0, qMax(1, count));
    // A margin of 5% on either side, but at least 1. Curves between -40 and 160 give a margin of
    // 10 and a range of -50 to 170, which applyNiceNumbers() may then change to get round tick
    // values.
    const double pad = qMax(1.0, (high - low) * 0.05);
    y->setRange(low - pad, high + pad);
    y->applyNiceNumbers();
}

// Only the shadow and the title strip are painted here; the content is drawn by the child widgets.
void BacktestWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
