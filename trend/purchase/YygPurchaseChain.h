#pragma once

#include "trend/PurchaseChain.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>

class NetworkCookie;

// What the Yyg purchase chain sends and how its reply is read: the cart cookies, the
// payment page and the payment call. Values in, requests and values out; no widgets
// and no network access of its own.
namespace YygPurchase {

using PurchaseProtocol::Outgoing;

// ---- reply routing ----

enum class Step
{
    PaymentPage, // YygCart "/payment.do"
    Pay,         // YygTrade "/JPData/API.ashx?action=UserPay"
    Other,
};

// First prefix the reply URL starts with, in the order of the steps above.
Step route(const QString &replyUrl);
// The table route() reads, one row per step.
const QVector<Http::Route<Step>> &routes();

// ---- requests and readers ----

// The domain the cart cookies go to: the parent domain of the cart host with a
// leading dot (".1yyg.com" for "cart.1yyg.com"), so that every Yyg host gets
// them. An address has no parent: ".127.0.0.1" for 127.0.0.1.
QString cookieDomain();

// "_uName", "_CartData_<uid>" and "_CartDataSel" as the cart script writes them.
QList<QNetworkCookie> cartCookies(const QString &account, const QString &userId,
                                  const QString &codeId, const QString &totalText, int quantity);

// The payment page (its body is not read).
Outgoing paymentPage();
// The payment call: 福分 (quantity × 100 points) or the balance.
Outgoing pay(bool useBonus, int quantity, qint64 unixSeconds);

struct PayReply
{
    bool parsed = false;
    bool hasState = false; // "state" held an integer in range; otherwise state is 0
    int state = 0;
};
PayReply readPay(const QByteArray &body);
// The toast of a payment state.
QString stateMessage(int state);

} // namespace YygPurchase

// Yyg: the cart as three cookies, the payment page, the payment call.
class YygChain : public StepChain<YygPurchase::Step>
{
public:
    // The cart cookies go into the store at once.
    YygChain(NetworkCookie *store, const QString &account, const QString &userId,
             const QString &codeId, const QString &totalText, int quantity, bool useBonus);
    // The chain over the session's store, reloaded from the sub-account's first, or the
    // refusal of the funds shown.
    static ChainStart start(PlatformSession &session, const PurchaseOrder &order);
    // One share costs 100 福分 when paid with them.
    static QString fundsRefusal(const PurchaseOrder &order);

    PurchaseProtocol::Outgoing first() override;

protected:
    const QVector<Http::Route<YygPurchase::Step>> &routes() const override;
    ChainStep onStep(YygPurchase::Step step, const QByteArray &body) override;

private:
    NetworkCookie *m_store;
    int m_quantity;
    bool m_useBonus;
};
