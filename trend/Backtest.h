#pragma once

#include "trend/AutoBetRule.h"

#include <QString>
#include <QVector>

#include <array>

// What the five "卡位" rules would have made over periods already drawn. The
// assumption, which the dialog states: a rule fires in every period whose sales
// pass its low bound, and its purchase takes the positions right after that
// bound (low + 1 … low + quantity, cut at the period's total). Periods left is
// not applied: every period counts, so rules compare over the same periods.
namespace Backtest {

struct DrawnPeriod
{
    QString period;
    int total = 0;    // the period's shares
    int position = 0; // the winning position, 1 to total
    double value = 0; // yuan a win is worth; the total when nothing else is known
};

struct RuleResult
{
    int rule = 0; // 1 to 5
    int periodsFired = 0;
    qint64 shares = 0;
    double cost = 0; // one yuan a share
    int wins = 0;
    double valueWon = 0;
    double chanceValue = 0; // sum of shares / total × value: what chance gives on average
    double profit() const { return valueWon - cost; }
    double chanceProfit() const { return chanceValue - cost; }
    // Cumulative profit and chance profit after each period of the replay (one
    // entry per period, fired or not), for the chart.
    QVector<double> profitCurve;
    QVector<double> chanceCurve;
};

// Periods with a readable position (1 to total), oldest first, each once; a
// later entry of the same period replaces an earlier one.
QVector<DrawnPeriod> usable(const QVector<DrawnPeriod> &periods);
// One result per enabled rule with a quantity above 0, in rule order.
QVector<RuleResult> run(const AutoBetRules &rules, const QVector<DrawnPeriod> &periods);

} // namespace Backtest
