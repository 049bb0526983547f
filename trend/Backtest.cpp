/*
 * Works out what betting rules would have cost and won over periods already drawn. The raw periods
 * are reduced to valid, unique ones by usable(); run() then walks that list once for each rule
 * that can fire, adding up totals and two running curves. Rules share no state, so one rule's
 * purchases do not change another's result.
 */
#include "trend/Backtest.h"

#include <QHash>

#include <algorithm>

namespace Backtest {

QVector<DrawnPeriod> usable(const QVector<DrawnPeriod> &periods)
{
    QVector<DrawnPeriod> out;
    QHash<QString, int> at;
    for (const DrawnPeriod &p : periods) {
        if (p.period.isEmpty() || p.total < 1 || p.position < 1 || p.position > p.total)
            continue;
        DrawnPeriod kept = p;
        if (kept.value <= 0)
            kept.value = kept.total;
        // Overwriting in place keeps the period's first place in the list, so the indexes stored
        // in the hash stay valid.
        const auto seen = at.constFind(p.period);
        if (seen != at.constEnd()) {
            out[*seen] = kept;
            continue;
        }
        at.insert(p.period, out.size());
        out.append(kept);
    }
    return out;
}

QVector<RuleResult> run(const AutoBetRules &rules, const QVector<DrawnPeriod> &periods)
{
    QVector<RuleResult> results;
    for (int i = 0; i < int(rules.size()); ++i) {
        const AutoBetRule &rule = rules[size_t(i)];
        if (!rule.enabled || rule.quantity <= 0 || rule.high < rule.low)
            continue;
        RuleResult r;
        // Numbered by place in the full list, so a skipped rule leaves a gap.
        r.rule = i + 1;
        r.profitCurve.reserve(periods.size());
        r.chanceCurve.reserve(periods.size());
        const qint64 low = qMax(0, rule.low);
        for (const DrawnPeriod &p : periods) {
            // Sales run from 0 to total - 1 before the last share goes; the rule
            // sees a sold count in its range when its low bound is below the total
            // (and its high bound not below 0).
            if (rule.high >= 0 && low < p.total) {
                // With total 10, low 8 and quantity 5, two shares fit, at positions 9 and 10, and
                // chance is credited 2/10 of the value.
                const qint64 shares = std::min<qint64>(rule.quantity, p.total - low);
                ++r.periodsFired;
                r.shares += shares;
                r.cost += double(shares);
                if (p.position > low && p.position <= low + shares) {
                    ++r.wins;
                    r.valueWon += p.value;
                }
                r.chanceValue += double(shares) / p.total * p.value;
            }
            // Appended even when the rule did not fire, so entry i belongs to period i.
            r.profitCurve.append(r.profit());
            r.chanceCurve.append(r.chanceProfit());
        }
        results.append(r);
    }
    return results;
}

} // namespace Backtest
