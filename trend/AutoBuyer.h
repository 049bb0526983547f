#pragma once

#include "trend/AutoBetRule.h"
#include "trend/Purchaser.h"
#include "trend/SpendingLimits.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class TrendTracker;

// The trend window's five "卡位" rules at work: armed again with each new period,
// cleared when another goods is watched, and on every tick of the tracker the first
// armed rule whose range holds the sold count starts a purchase of its quantity.
// The sold count is the tracker's, as its last accepted watch reply gave it; a count
// it could not read, or one outside 0..total, buys nothing.
//
// "即时卡位" (react on reply): the rules are also evaluated the moment a watch reply is
// accepted, not only on the next tick, so a purchase follows the count it reacts to
// within milliseconds. Still at most one rule per reply, and a reply that shows the
// same period and count as the one before evaluates nothing.
class AutoBuyer : public QObject
{
    Q_OBJECT

public:
    AutoBuyer(TrendTracker *tracker, Purchaser *purchaser, QObject *parent = nullptr);

    AutoBetRules &rules() { return m_rules; }
    const AutoBetRules &rules() const { return m_rules; }
    // Unset until a watch reply gave one, and while the last one was unreadable.
    std::optional<int> sold() const { return m_sold; }
    bool reactsOnReply() const { return m_reactOnReply; }
    void setReactOnReply(bool on) { m_reactOnReply = on; }
    // "即时卡位" as config.ini keeps it (key "instantbet", off by default).
    static bool reactOnReplyStored();
    static void storeReactOnReply(bool on);

    // The daily cap on what rules spend and the stop-loss: a rule whose purchase would take
    // the day's spending by rules past the cap, or the loss since the stop-loss's day past
    // it, does not fire (the next armed rule may), and the user is told once per period and
    // rule. What was spent and won comes from `spending` (the ledger's running totals);
    // without it no limit is applied.
    const SpendingLimits &limits() const { return m_limits; }
    void setLimits(const SpendingLimits &limits) { m_limits = limits; }
    void setSpending(std::function<SpendingSoFar()> spending) { m_spending = std::move(spending); }
    // The limits of the tracker's sub-account in config.ini.
    void loadLimits();
    void storeLimits() const;

public slots:
    void setSold(int sold, int total);
    void setSoldUnknown();
    // The tracker's tick: nothing until this watch shows a period on sale.
    void onTick();
    // At most one rule per call: the first armed one in number order whose range holds
    // the sold count is consumed (fired, one period less) before its purchase starts,
    // whatever the purchaser then decides. The rule's index, or -1.
    int fire();
    // A new period is on sale: every rule may fire again.
    void rearm();
    // Another goods is watched: all rules back to zero.
    void clear();
    // "全部停止": every rule off at once; ranges, quantities and periods stay for later.
    void stopAll();

signals:
    // A rule fired and its purchase is asked for now.
    void fired(int rule, int quantity);
    // A rule in range was held back by a limit ("卡位2 未触发：已达每日限额 100 元").
    void limitHeld(int rule, const QString &notice);
    // The same, with what the rule would have bought, for the ledger's line.
    void heldBack(const PurchaseTrigger &trigger, const QString &notice);

private:
    bool withinLimits(int index);

    QPointer<TrendTracker> m_tracker;
    QPointer<Purchaser> m_purchaser;
    AutoBetRules m_rules{};
    std::optional<int> m_sold;
    bool m_reactOnReply = false;
    SpendingLimits m_limits;
    std::function<SpendingSoFar()> m_spending;
    std::array<bool, 5> m_heldTold{}; // told in this period
    // The period and count of the last reply the rules were evaluated on.
    int m_evaluatedPeriod = 0;
    std::optional<int> m_evaluatedSold;
};
