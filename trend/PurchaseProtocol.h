#pragma once

#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QString>

// What the two purchase chains send and how their replies are read: the NetEase
// cart, anti-addiction check, order and cashier steps, and the Yyg cart cookies,
// payment page and payment call. Values in, requests and values out; no widgets
// and no network access of its own.
namespace PurchaseProtocol {

// One request of a chain: a GET, or a POST with its form body.
struct Outgoing
{
    QNetworkRequest request;
    QByteArray body;
    bool post = false;
};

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
    YygPaymentPage, // YygCart "/payment.do"
    YygPay,         // YygTrade "/JPData/API.ashx?action=UserPay"
    Other,
};

// First prefix the reply URL starts with, in the order of the steps above.
Step route(const QString &replyUrl);
// The table route() reads, one row per step.
const QVector<Http::Route<Step>> &routes();

// ---- NetEase ----

// A: the goods into the cart.
Outgoing neteaseCart(const QString &goodsId, int quantity, int period);
// B: the cart list; `t` is the random cache number.
Outgoing neteaseCartList(const QString &token, qint64 t);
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

// ---- Yyg ----

// The domain the cart cookies go to: the parent domain of the cart host with a
// leading dot (".1yyg.com" for "cart.1yyg.com"), so that every Yyg host gets
// them. An address has no parent: ".127.0.0.1" for 127.0.0.1.
QString yygCookieDomain();

// "_uName", "_CartData_<uid>" and "_CartDataSel" as the cart script writes them.
QList<QNetworkCookie> yygCartCookies(const QString &account, const QString &userId,
                                     const QString &codeId, const QString &totalText, int quantity);

// The payment page (its body is not read).
Outgoing yygPaymentPage();
// The payment call: 福分 (quantity × 100 points) or the balance.
Outgoing yygPay(bool useBonus, int quantity, qint64 unixSeconds);

struct YygPayReply
{
    bool parsed = false;
    bool hasState = false; // "state" held an integer in range; otherwise state is 0
    int state = 0;
};
YygPayReply readYygPay(const QByteArray &body);
// The toast of a payment state.
QString yygStateMessage(int state);

} // namespace PurchaseProtocol
