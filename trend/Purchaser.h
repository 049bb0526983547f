#pragma once

#include "trend/PurchaseChain.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class TrendTracker;

// What set a purchase off: the user's "购买" (rule 0) or "卡位" rule n with its range, the
// sold count it saw, and when.
struct PurchaseTrigger
{
    int rule = 0;
    int low = 0;
    int high = 0;
    int sold = -1; // -1: the sold count the tracker shows
    int quantity = 0;
    qint64 atMs = 0; // set by startBuy

    static PurchaseTrigger byRule(int rule, int low, int high, int sold)
    {
        PurchaseTrigger t;
        t.rule = rule;
        t.low = low;
        t.high = high;
        t.sold = sold;
        return t;
    }
};

// The steps of one purchase in milliseconds since the epoch; 0 while a step has not happened.
struct PurchaseTimes
{
    qint64 triggeredMs = 0;
    qint64 firstRequestMs = 0;
    qint64 outcomeMs = 0;

    // "耗时：触发→首个请求 3 ms，首个请求→结果 85 ms" once there is an outcome, else empty.
    QString latencyLine() const;
};

// The trend window's purchases: the checks before the first request, then one
// chain at a time on a network manager of the purchaser's own, over the tracker's
// cookie store (both platforms: a second purchase while one runs is refused
// without a message). Every purchase that
// starts ends with exactly one outcome: the platform's answer, a transport
// failure, or unknown when a request stays unanswered for the reply bound or
// an answer leaves the chain. The balance is asked again after each one.
class Purchaser : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = 30000;

    explicit Purchaser(TrendTracker *tracker, QObject *parent = nullptr);

    // True when the first request has been sent (or the platform is neither).
    bool startBuy(int quantity, const PurchaseTrigger &trigger = PurchaseTrigger());
    // The trigger of the purchase that runs (or ran last).
    const PurchaseTrigger &trigger() const { return m_trigger; }
    // When the purchase that runs (or ran last) was triggered, sent its first request and
    // got its outcome.
    PurchaseTimes times() const { return {m_trigger.atMs, m_firstRequestMs, m_outcomeMs}; }
    bool isBuying() const { return m_chain != nullptr; }
    // "使用红包" / "使用福分".
    void setUseBonus(bool use) { m_useBonus = use; }
    bool useBonus() const { return m_useBonus; }
    // How long one request of a chain may stay unanswered.
    void setReplyTimeout(int ms) { m_timeout.setInterval(ms); }
    const PurchaseChain *chain() const { return m_chain.get(); }
    QNetworkAccessManager *manager() const { return m_manager; }

public slots:
    // Every reply of the purchaser's manager; one that is not the pending request's (a
    // second delivery, an ended purchase's) is dropped.
    void replyBuyFinished(QNetworkReply *reply);
    // A fresh manager, the old one retired once its replies are done; while a purchase
    // runs its manager stays, since the chain's next reply must arrive.
    void resetNetwork();

signals:
    // A toast for the user.
    void notice(const QString &text);
    // A purchase sends its first request; exactly one finished() follows.
    void started();
    void finished(const PurchaseOutcome &outcome);

private:
    void begin(std::unique_ptr<PurchaseChain> chain);
    void send(const PurchaseProtocol::Outgoing &out);
    enum class RenewNetwork
    {
        No,
        Yes
    };
    void finish(PurchaseOutcome::Kind kind, const QString &message, int state = 0,
                RenewNetwork renew = RenewNetwork::No);
    void onTimeout();
    // The tracker's store goes before this purchaser: the manager must not keep it.
    void onTrackerGone();

    TrendTracker *m_tracker;
    QNetworkAccessManager *m_manager = nullptr;
    std::unique_ptr<PurchaseChain> m_chain;
    QPointer<QNetworkReply> m_pending;
    QTimer m_timeout;
    int m_redirects = 0;
    bool m_useBonus = false;
    PurchaseTrigger m_trigger;
    qint64 m_firstRequestMs = 0;
    qint64 m_outcomeMs = 0;
};
