#pragma once

#include "accounts/Platform.h"
#include "shell/core/HttpConventions.h"
#include "trend/PurchaseProtocol.h"

#include <QString>

#include <memory>

class PlatformSession;

// How a purchase ended, as the user is told.
struct PurchaseOutcome
{
    enum Kind
    {
        Succeeded,
        Refused,         // the platform said no: its payment state, its cashier or result page
        TransportFailed, // a request failed before the payment was asked for
        Unknown,         // no answer in time, or one the chain does not expect
    };
    Kind kind = Unknown;
    QString message; // the toast
    int state = 0;   // the payment state, where the platform answers with one
};

// The message of an unknown outcome: never shown as success, never retried.
extern const QString kUnknownOutcome;

// What a chain does with the reply of its step: send the next request or end.
struct ChainStep
{
    bool finished = false;
    PurchaseOutcome outcome;         // when finished
    PurchaseProtocol::Outgoing next; // otherwise
};

// What a purchase is asked to buy, and the funds shown when it was.
struct PurchaseOrder
{
    QString goodsId;
    int period = 0;
    QString codeId;    // the period's code, where the platform buys by it
    QString totalText; // the period's total as the watch reply gave it
    QString account;
    QString userId;
    int quantity = 0;
    bool useBonus = false; // "使用红包" / "使用福分"
    int balance = 0;
    int bonus = 0;
};

class PurchaseChain;

// A purchase about to start: its chain, or the toast that refuses it.
struct ChainStart
{
    std::unique_ptr<PurchaseChain> chain;
    QString refusal;
};

// One purchase as a chain of requests, a reply deciding the next request. The
// driver (Purchaser) sends, follows redirects, bounds the wait and hands the
// reply of the step the chain waits for to onReply. The quantity is the one
// the purchase started with, in every step. Each platform's chain sits in
// trend/purchase/ with the requests it builds and the readers of their replies.
class PurchaseChain
{
public:
    virtual ~PurchaseChain() = default;

    // The chain of `platform` for the order over the session's store, or the refusal when
    // the funds shown do not pay for it. Each platform checks its own funds.
    static ChainStart start(Platform platform, PlatformSession &session,
                            const PurchaseOrder &order);

    virtual PurchaseProtocol::Outgoing first() = 0;
    // Whether a reply from this address is the one of the step the chain waits for now
    // (not a login page, nor any other page).
    virtual bool expects(const QString &replyUrl) const = 0;
    // The reply of that step: the next request or the outcome.
    virtual ChainStep onReply(const QByteArray &body) = 0;
    // Once the payment has been asked for, a request that fails leaves the
    // outcome unknown: the platform may have taken the money.
    bool paymentSent() const { return m_paymentSent; }
    // Whether the first request's URL goes to the log.
    virtual bool logsFirstUrl() const { return false; }

protected:
    static ChainStep end(PurchaseOutcome::Kind kind, const QString &message, int state = 0);

    bool m_paymentSent = false;
};

// A chain whose steps are its platform's own reply kinds: `Step` names them and ends
// with `Other`, the kind of a reply of no step; routes() is the platform's table.
template <typename Step> class StepChain : public PurchaseChain
{
public:
    bool expects(const QString &replyUrl) const final
    {
        return Http::route(replyUrl, routes(), Step::Other) == m_expected;
    }
    ChainStep onReply(const QByteArray &body) final { return onStep(m_expected, body); }
    // The step whose reply the chain waits for now.
    Step expected() const { return m_expected; }

protected:
    virtual const QVector<Http::Route<Step>> &routes() const = 0;
    virtual ChainStep onStep(Step step, const QByteArray &body) = 0;

    ChainStep send(PurchaseProtocol::Outgoing next, Step expected)
    {
        m_expected = expected;
        ChainStep step;
        step.next = std::move(next);
        return step;
    }

    Step m_expected = Step::Other;
};
