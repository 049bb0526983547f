/*
 * Turns the tracker's sold counts into purchases. setSold() keeps each valid count; the next tick,
 * or with react-on-reply the same call, runs fire(), which takes the first armed rule that
 * withinLimits() lets through and hands its quantity to the purchaser. Tracker and purchaser are
 * held through QPointer and tested before use, since either may be destroyed first.
 */
#include "trend/AutoBuyer.h"

#include "shell/core/ConfigFile.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QDebug>

AutoBuyer::AutoBuyer(TrendTracker *tracker, Purchaser *purchaser, QObject *parent)
    : QObject(parent), m_tracker(tracker), m_purchaser(purchaser)
{
    connect(tracker, &TrendTracker::soldChanged, this, &AutoBuyer::setSold);
    connect(tracker, &TrendTracker::soldUnknown, this, &AutoBuyer::setSoldUnknown);
    connect(tracker, &TrendTracker::autoBetTick, this, &AutoBuyer::onTick);
    connect(tracker, &TrendTracker::periodChanged, this, &AutoBuyer::rearm);
    connect(tracker, &TrendTracker::goodsChanged, this, &AutoBuyer::clear);
}

void AutoBuyer::setSold(int sold, int total)
{
    // A count the period cannot hold is no count: a rule at its edge must not buy on it.
    if (sold < 0 || sold > total)
        m_sold.reset();
    else
        m_sold = sold;
    if (!m_reactOnReply || !m_sold || !m_tracker || !m_tracker->canBuy())
        return;
    const int period = m_tracker->currentPeriod();
    // If period 12 shows 80 sold twice in a row, the second reply stops here; otherwise it could
    // set off another rule whose range also holds 80.
    if (period == m_evaluatedPeriod && m_sold == m_evaluatedSold)
        return;
    m_evaluatedPeriod = period;
    m_evaluatedSold = m_sold;
    fire();
}

bool AutoBuyer::reactOnReplyStored()
{
    return ConfigFile::open()->value(QStringLiteral("instantbet"), false).toBool();
}

void AutoBuyer::storeReactOnReply(bool on)
{
    const auto config = ConfigFile::open();
    config->setValue(QStringLiteral("instantbet"), on);
    config->sync();
}

void AutoBuyer::setSoldUnknown()
{
    m_sold.reset();
}

void AutoBuyer::onTick()
{
    // Rules wait for this watch's first period on sale: the count may still be another's.
    if (!m_tracker || !m_tracker->canBuy())
        return;
    fire();
}

int AutoBuyer::fire()
{
    if (!m_sold)
        return -1;
    // The limits are judged during the search, before a rule is consumed, so one held back loses
    // no period.
    const int index = AutoBet::fire(m_rules, *m_sold, [this](int i) { return withinLimits(i); });
    if (index < 0)
        return -1;
    const AutoBetRule &rule = m_rules[size_t(index)];
    const int quantity = rule.quantity;
    // Listeners hear of the rule before its purchase starts; without a purchaser the rule is used
    // up all the same.
    emit fired(index, quantity);
    if (m_purchaser)
        m_purchaser->startBuy(quantity,
                              PurchaseTrigger::byRule(index + 1, rule.low, rule.high, *m_sold));
    qDebug().noquote() << QStringLiteral("auto bet :%1").arg(quantity);
    return index;
}

void AutoBuyer::rearm()
{
    AutoBet::rearm(m_rules);
    // Lets withinLimits() report each rule again in the new period.
    m_heldTold.fill(false);
}

bool AutoBuyer::withinLimits(int index)
{
    if (!m_limits.any() || !m_spending)
        return true;
    const AutoBetRule &rule = m_rules[size_t(index)];
    const LimitVerdict verdict = judgeRulePurchase(m_limits, m_spending(), rule.quantity);
    if (verdict == LimitVerdict::Allowed)
        return true;
    // A held rule stays armed and is judged again on later evaluations, so this flag keeps the
    // notice from repeating.
    if (!m_heldTold[size_t(index)]) {
        m_heldTold[size_t(index)] = true;
        const QString notice = limitNotice(verdict, m_limits, index + 1);
        qDebug().noquote() << notice;
        emit limitHeld(index, notice);
        PurchaseTrigger trigger =
            PurchaseTrigger::byRule(index + 1, rule.low, rule.high, m_sold.value_or(-1));
        trigger.quantity = rule.quantity;
        emit heldBack(trigger, notice);
    }
    return false;
}

void AutoBuyer::loadLimits()
{
    // Limits are kept per tracker type and account; without a tracker the current ones stay.
    if (m_tracker)
        m_limits =
            SpendingLimits::load(*ConfigFile::open(), m_tracker->type(), m_tracker->account());
}

void AutoBuyer::storeLimits() const
{
    if (m_tracker)
        m_limits.save(*ConfigFile::open(), m_tracker->type(), m_tracker->account());
}

// Limits and the react-on-reply switch carry over to the next goods.
void AutoBuyer::clear()
{
    AutoBet::clear(m_rules);
}

// A purchase already handed to the purchaser is not touched.
void AutoBuyer::stopAll()
{
    for (AutoBetRule &rule : m_rules)
        rule.enabled = false;
    qDebug().noquote() << QStringLiteral("auto bet : all stopped");
}
