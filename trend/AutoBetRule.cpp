/*
 * Picks at most one purchase rule for a sold count and marks it used, so that a rule buys once per
 * period until it is armed again.
 */
#include "trend/AutoBetRule.h"

#include <cstddef>

bool AutoBetRule::firesAt(int sold) const
{
    return enabled && !fired && periodsLeft > 0 && low <= sold && sold <= high;
}

namespace AutoBet {

int fire(AutoBetRules &rules, int sold)
{
    return fire(rules, sold, {});
}

int fire(AutoBetRules &rules, int sold, const std::function<bool(int)> &allowed)
{
    for (int i = 0; i < int(rules.size()); ++i) {
        AutoBetRule &rule = rules[std::size_t(i)];
        // A rule turned down here stays armed and keeps its period.
        if (!rule.firesAt(sold) || (allowed && !allowed(i)))
            continue;
        --rule.periodsLeft;
        rule.fired = true;
        return i;
    }
    return -1;
}

void rearm(AutoBetRules &rules)
{
    for (AutoBetRule &rule : rules)
        rule.fired = false;
}

void clear(AutoBetRules &rules)
{
    rules.fill(AutoBetRule());
}

} // namespace AutoBet
