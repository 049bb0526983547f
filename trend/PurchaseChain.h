#pragma once

#include "accounts/Platform.h"
#include "trend/PurchaseProtocol.h"

#include <QString>

#include <memory>

class NetworkCookie;
class PlatformSession;

// How a purchase ended, as the user is told.
struct PurchaseOutcome
{
    enum Kind
    {
        Succeeded,
        Refused,         // the platform said no: the Yyg state, the NetEase cashier and result
        TransportFailed, // a request failed before the payment was asked for
        Unknown,         // no answer in time, or one the chain does not expect
    };
    Kind kind = Unknown;
    QString message; // the toast
    int state = 0;   // Yyg payment state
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
// driver (Purchaser) sends, follows redirects, bounds the wait and hands each
// reply of the step the chain waits for to onReply. The quantity is the one
// the purchase started with, in every step.
class PurchaseChain
{
public:
    virtual ~PurchaseChain() = default;

    // The chain of `platform` for the order over the session's store, or the refusal when
    // the funds shown do not pay for it. Each platform checks its own funds.
    static ChainStart start(Platform platform, PlatformSession &session,
                            const PurchaseOrder &order);

    virtual PurchaseProtocol::Outgoing first() = 0;
    virtual ChainStep onReply(PurchaseProtocol::Step step, const QByteArray &body) = 0;
    // The step whose reply the chain waits for now.
    PurchaseProtocol::Step expected() const { return m_expected; }
    // Once the payment has been asked for, a request that fails leaves the
    // outcome unknown: the platform may have taken the money.
    bool paymentSent() const { return m_paymentSent; }
    // Whether the first request's URL goes to the log.
    virtual bool logsFirstUrl() const { return false; }

protected:
    ChainStep send(PurchaseProtocol::Outgoing next, PurchaseProtocol::Step expected);
    static ChainStep end(PurchaseOutcome::Kind kind, const QString &message, int state = 0);

    PurchaseProtocol::Step m_expected = PurchaseProtocol::Step::Other;
    bool m_paymentSent = false;
};

// NetEase: cart, cart list, anti-addiction check, cart update, the check
// again, submit, order page, order confirmation, cashier, cashier
// confirmation, result page. Tokens come from the store as each request is built.
// The cashier confirmation takes the money: after it, only its own refusal lets an
// unsuccessful result page count as a failure.
class NeteaseChain : public PurchaseChain
{
public:
    NeteaseChain(const NetworkCookie *store, const QString &goodsId, int quantity, int period);
    // The red packets are not checked: the cashier says whether they pay.
    static QString fundsRefusal(const PurchaseOrder &order);

    PurchaseProtocol::Outgoing first() override;
    ChainStep onReply(PurchaseProtocol::Step step, const QByteArray &body) override;
    bool logsFirstUrl() const override { return true; }

    // 1 after the cart page, 2 after the cart list, 3 after the cart update:
    // it tells the two anti-addiction replies apart.
    int purchaseStep() const { return m_purchaseStep; }
    QString cartItemId() const { return m_cartItemId; }
    QString cpOrderId() const { return m_cpOrderId; }

private:
    QString token() const;
    ChainStep check(const QString &dictId);

    const NetworkCookie *m_store;
    QString m_goodsId;
    int m_quantity;
    int m_period;
    int m_purchaseStep = 0;
    QString m_cartItemId;
    QString m_cpOrderId;
    PurchaseProtocol::CashierAnswer m_cashierAnswer = PurchaseProtocol::CashierAnswer::Unreadable;
};

// Yyg: the cart as three cookies, the payment page, the payment call.
class YygChain : public PurchaseChain
{
public:
    // The cart cookies go into the store at once.
    YygChain(NetworkCookie *store, const QString &account, const QString &userId,
             const QString &codeId, const QString &totalText, int quantity, bool useBonus);
    // One share costs 100 福分 when paid with them.
    static QString fundsRefusal(const PurchaseOrder &order);

    PurchaseProtocol::Outgoing first() override;
    ChainStep onReply(PurchaseProtocol::Step step, const QByteArray &body) override;

private:
    NetworkCookie *m_store;
    int m_quantity;
    bool m_useBonus;
};
