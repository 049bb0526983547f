#pragma once

#include "shell/chrome/DropShadowWidget.h"
#include "trend/Backtest.h"

class QLabel;
class QTableWidget;
class TitleWidget;

namespace QtCharts {
class QChart;
class QChartView;
} // namespace QtCharts

// "回测": what the trend window's five rules would have made over the periods
// known for the watched goods, each beside what chance gives, the assumption in
// plain words, and a chart of the cumulative profit per rule against its chance line.
class BacktestWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit BacktestWindow(QWidget *parent = nullptr);

    void setData(const AutoBetRules &rules, const QVector<Backtest::DrawnPeriod> &periods);

    QTableWidget *table() const { return m_table; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *assumptionLabel() const { return m_assumption; }
    QtCharts::QChart *chart() const { return m_chart; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

    static QString assumptionText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showResults(const QVector<Backtest::RuleResult> &results, int periods);
    void plot(const QVector<Backtest::RuleResult> &results);

    TitleWidget *m_titleWidget;
    QLabel *m_summary;
    QTableWidget *m_table;
    QLabel *m_assumption;
    QtCharts::QChart *m_chart;
    QtCharts::QChartView *m_chartView;
};
