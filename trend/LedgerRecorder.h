#pragma once

#include "trend/LedgerStore.h"

#include <QObject>
#include <QPointer>

class Purchaser;
class TrendTracker;
struct PurchaseOutcome;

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

signals:
    // The outcome is queued for the ledger.
    void recorded(const LedgerAttempt &attempt);
    // The platform may or may not have taken the money: its records have to tell.
    void unknownOutcome(const LedgerAttempt &attempt);

private:
    void onStarted();
    void onFinished(const PurchaseOutcome &outcome);

    QPointer<LedgerStore> m_store;
    Purchaser *m_purchaser;
    TrendTracker *m_tracker;
    QString m_vendorUser;
    LedgerAttempt m_current;
};
