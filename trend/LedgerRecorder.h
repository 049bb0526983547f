#pragma once

#include "trend/LedgerStore.h"

#include <QObject>
#include <QPointer>

class Purchaser;
class TrendTracker;
struct PurchaseOutcome;
struct PurchaseTrigger;

// Writes each purchase of one trend window to the ledger: a row when the first request
// goes, its outcome when the purchase ends. Both writes are queued; none waits for the disk.
class LedgerRecorder : public QObject
{
    Q_OBJECT

public:
    LedgerRecorder(LedgerStore *store, Purchaser *purchaser, TrendTracker *tracker,
                   QObject *parent = nullptr);

    void setVendorUser(const QString &user) { m_vendorUser = user; }
    LedgerStore *store() const { return m_store; }
    // The attempt that runs or ran last.
    const LedgerAttempt &current() const { return m_current; }

public slots:
    // A rule in range that a spending limit held back: a line of its own, outcome Held,
    // the notice as its text.
    void recordHeld(const PurchaseTrigger &trigger, const QString &notice);

signals:
    // An attempt's row was queued, new or changed (a purchase's start, its outcome, a hold).
    void changed(const LedgerAttempt &attempt);
    // The outcome is queued for the ledger.
    void recorded(const LedgerAttempt &attempt);
    // The platform may or may not have taken the money: its records have to tell.
    void unknownOutcome(const LedgerAttempt &attempt);

private:
    void onStarted();
    void onFinished(const PurchaseOutcome &outcome);
    LedgerAttempt attemptOf(const PurchaseTrigger &trigger) const;

    QPointer<LedgerStore> m_store;
    Purchaser *m_purchaser;
    TrendTracker *m_tracker;
    QString m_vendorUser;
    LedgerAttempt m_current;
    int m_periodTotal = -1; // the shares of the period the tracker showed last
};
