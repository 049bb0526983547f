/*
 * Joins what the purchaser knows about a purchase (trigger, times, outcome) with what the tracker
 * shows at its start (account, goods, period) into one ledger row. onStarted builds m_current and
 * adds it; onFinished completes the same object and updates the row. Holds bypass m_current, so
 * one can be recorded without disturbing a purchase that runs.
 */
#include "trend/LedgerRecorder.h"

#include "shell/core/ClientClock.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

namespace {

// A kind without a case of its own also ends as Unknown, which counts as money possibly spent
// until it is settled.
LedgerAttempt::Outcome ledgerOutcome(PurchaseOutcome::Kind kind)
{
    switch (kind) {
    case PurchaseOutcome::Succeeded:
        return LedgerAttempt::Outcome::Succeeded;
    case PurchaseOutcome::Refused:
        return LedgerAttempt::Outcome::Refused;
    case PurchaseOutcome::TransportFailed:
        return LedgerAttempt::Outcome::TransportFailed;
    case PurchaseOutcome::Unknown:
        break;
    }
    return LedgerAttempt::Outcome::Unknown;
}

} // namespace

LedgerRecorder::LedgerRecorder(LedgerStore *store, Purchaser *purchaser, TrendTracker *tracker,
                               QObject *parent)
    : QObject(parent), m_store(store), m_purchaser(purchaser), m_tracker(tracker)
{
    qRegisterMetaType<LedgerAttempt>();
    connect(purchaser, &Purchaser::started, this, &LedgerRecorder::onStarted);
    connect(purchaser, &Purchaser::finished, this, &LedgerRecorder::onFinished);
    // A won period is worth its shares: they are known at the trigger, not at the draw.
    connect(tracker, &TrendTracker::soldChanged, this,
            [this](int, int total) { m_periodTotal = total; });
    // -1 stands until soldChanged reports again, so the old period's total is not carried into the
    // new one.
    connect(tracker, &TrendTracker::periodChanged, this, [this] { m_periodTotal = -1; });
}

LedgerAttempt LedgerRecorder::attemptOf(const PurchaseTrigger &trigger) const
{
    LedgerAttempt a;
    a.vendorUser = m_vendorUser;
    a.account = m_tracker->account();
    a.platform = m_tracker->type();
    a.goodsId = m_tracker->goodsId();
    a.goodsName = m_tracker->goodsName();
    a.period = m_tracker->currentPeriod();
    a.periodTotal = m_periodTotal;
    a.quantity = trigger.quantity;
    a.rule = trigger.rule;
    a.ruleLow = trigger.low;
    a.ruleHigh = trigger.high;
    a.soldAtTrigger = trigger.sold;
    a.triggeredMs = trigger.atMs;
    return a;
}

void LedgerRecorder::onStarted()
{
    // Purchaser says started just before it hands the first request to the network.
    m_current = attemptOf(m_purchaser->trigger());
    m_current.firstRequestMs = m_purchaser->times().firstRequestMs;
    // add takes the attempt by reference and sets its id, without which onFinished could not
    // address the row.
    if (m_store)
        m_store->add(m_current);
    emit changed(m_current);
}

void LedgerRecorder::recordHeld(const PurchaseTrigger &trigger, const QString &notice)
{
    LedgerAttempt held = attemptOf(trigger);
    // A hold sends no request, so both times are the moment of recording and replace the trigger's
    // own.
    held.triggeredMs = held.outcomeMs = ClientClock::nowMs();
    held.outcome = LedgerAttempt::Outcome::Held;
    held.outcomeText = notice;
    if (m_store)
        m_store->add(held);
    emit changed(held);
}

void LedgerRecorder::onFinished(const PurchaseOutcome &outcome)
{
    // The tracker is not read again: it may have moved on to another period since the start.
    m_current.outcomeMs = m_purchaser->times().outcomeMs;
    m_current.outcome = ledgerOutcome(outcome.kind);
    m_current.platformState = outcome.state;
    m_current.outcomeText = outcome.message;
    if (m_store)
        m_store->update(m_current);
    emit changed(m_current);
    emit recorded(m_current);
    if (m_current.outcome == LedgerAttempt::Outcome::Unknown)
        emit unknownOutcome(m_current);
}
