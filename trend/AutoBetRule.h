#pragma once

#include <array>
#include <functional>

// One "卡位" rule: when between low and high shares of the current period are
// sold, buy `quantity` shares, once per period, for `periodsLeft` more periods.
struct AutoBetRule
{
    bool enabled = false;
    int low = 0;
    int high = 0;
    int quantity = 0;
    bool fired = false; // fired in the current period
    int periodsLeft = 0;

    // Enabled, not fired in this period, periods left, and low <= sold <= high.
    bool firesAt(int sold) const;
};

// The trend window's five rules, numbered 1 to 5 (index 0 to 4).
using AutoBetRules = std::array<AutoBetRule, 5>;

namespace AutoBet {

// The first rule, in number order, that fires at `sold`, consumed: fired, one
// period less, whatever the purchase it starts then makes of it. -1 when none.
int fire(AutoBetRules &rules, int sold);
// As fire(), passing over a rule that `allowed` (given its index) turns down.
int fire(AutoBetRules &rules, int sold, const std::function<bool(int)> &allowed);
// A new period is on sale: every rule may fire again.
void rearm(AutoBetRules &rules);
// Watching another goods: all rules back to zero.
void clear(AutoBetRules &rules);

} // namespace AutoBet
