#pragma once

#include "trend/PurchaseChain.h"

#include <QByteArray>
#include <QString>

class NetworkCookie;

// What the NetEase purchase chain sends and how its replies are read: the cart,
// anti-addiction check, order and cashier steps. Values in, requests and values
// out; no widgets and no network access of its own.
namespace NeteasePurchase {

using PurchaseProtocol::Outgoing;

// ---- reply routing ----

enum class Step
{
    Cart,           // A "/cart/index.do"
    CartList,       // B "/cart/get.do"
    AntiAddiction,  // C "/antiaddi/inf/check.do"
    CartUpdate,     // D "/cart/update.do"
    Submit,         // E "/cart/submit.do"
    OrderInfo,      // F "/newpay/order/info.do"
    OrderConfirm,   // G "/newpay/order/confirm.do"
    Cashier,        // H "/cashier/order/info.do"
    CashierConfirm, // I "/cashier/order/confirm.do"
    Result,         // J "/newpay/order/result.do"
    Other,
};

// First prefix the reply URL starts with, in the order of the steps above.
Step route(const QString &replyUrl);
// The table route() reads, one row per step.
const QVector<Http::Route<Step>> &routes();

// ---- requests and readers ----

// A: the goods into the cart.
Outgoing cart(const QString &goodsId, int quantity, int period);
// B: the cart list; `t` is the random cache number.
Outgoing cartList(const QString &token, qint64 t);
// The anti-addiction check's order items, as well-formed JSON:
// [{"dictId":123,"amount":1}]. A dictId that is not a number goes as 0.
QString orderItems(const QString &dictId, int quantity);
// C: the anti-addiction check.
Outgoing antiAddiction(const QString &token, const QString &unixSeconds, const QString &dictId,
                       int quantity);
// D: the cart entry's quantity.
Outgoing cartUpdate(const QString &token, const QString &unixSeconds, const QString &itemId,
                    int quantity);
// E: the cart submitted as an order.
Outgoing cartSubmit(const QString &token, const QString &unixSeconds, const QString &itemId);
// F: the order page.
Outgoing orderInfo();
// G: the order confirmed; its reply names the cashier.
Outgoing orderConfirm(const QString &token, const QString &unixSeconds);

struct CartEntry
{
    bool found = false; // the list has a first entry
    QString itemId;
    int gid = 0;
};
// B's reply: "result" is an array; its first element's "id" and "info"."gid".
CartEntry readCartList(const QByteArray &body);

struct ConfirmedOrder
{
    bool parsed = false;
    bool hasResult = false;
    QString cashierUrl; // "result"."url"
};
ConfirmedOrder readOrderConfirm(const QByteArray &body);

// The values the cashier page (H) carries in its script.
struct CashierForm
{
    QString payType;
    QString orderId;
    QString cpOrderId;
    QString cpid;
    QString coin;
    QString money;
    QString payToken; // read, never sent
    QString appType;
    QString bankId;
    QString createTime;
};
CashierForm readCashier(const QString &page);

// I: the payment confirmed with the cashier's values and the cashier token.
Outgoing cashierConfirm(const CashierForm &form, const QString &cashierToken);
// What I's reply says of the payment: JSON whose "code" is 0 when the money
// was taken, another number when the cashier refused.
enum class CashierAnswer
{
    Paid,
    Refused,
    Unreadable, // no JSON object or no integer "code": the money may be gone
};
CashierAnswer readCashierConfirm(const QByteArray &body);

// J: the result page of the order.
Outgoing orderResult(const QString &cpOrderId);
// The result page says "参与成功" with at least one character on each side.
bool isSuccessPage(const QString &page);

} // namespace NeteasePurchase

// NetEase: cart, cart list, anti-addiction check, cart update, the check
// again, submit, order page, order confirmation, cashier, cashier
// confirmation, result page. Tokens come from the store as each request is built.
// The cashier confirmation takes the money: after it, only its own refusal lets an
// unsuccessful result page count as a failure.
class NeteaseChain : public StepChain<NeteasePurchase::Step>
{
public:
    NeteaseChain(const NetworkCookie *store, const QString &goodsId, int quantity, int period);
    // The chain over the session's store, or the refusal of the funds shown.
    static ChainStart start(PlatformSession &session, const PurchaseOrder &order);
    // The red packets are not checked: the cashier says whether they pay.
    static QString fundsRefusal(const PurchaseOrder &order);

    PurchaseProtocol::Outgoing first() override;
    bool logsFirstUrl() const override { return true; }

    // 1 after the cart page, 2 after the cart list, 3 after the cart update:
    // it tells the two anti-addiction replies apart.
    int purchaseStep() const { return m_purchaseStep; }
    QString cartItemId() const { return m_cartItemId; }
    QString cpOrderId() const { return m_cpOrderId; }

protected:
    const QVector<Http::Route<NeteasePurchase::Step>> &routes() const override;
    ChainStep onStep(NeteasePurchase::Step step, const QByteArray &body) override;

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
    NeteasePurchase::CashierAnswer m_cashierAnswer = NeteasePurchase::CashierAnswer::Unreadable;
};
