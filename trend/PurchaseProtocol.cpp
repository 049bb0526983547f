/*
 * Builds the requests of both purchase chains and turns reply bodies into small value structs,
 * keeping nothing between calls but fixed tables and compiled patterns. The chain passes in
 * tokens, times and ids, and feeds values read from one reply into the builder of a later request:
 * the cart entry's id into the update and submit, the cashier page's fields into the confirmation.
 * The JSON readers report bad input through flags or an enum value, so a caller must check those
 * before trusting the other fields. The route table maps a reply's URL back to the step it
 * answers.
 */
#include "trend/PurchaseProtocol.h"

#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <limits>
#include <optional>

namespace PurchaseProtocol {

namespace {

const QByteArray kJavascriptType = "application/x-javascript; charset=utf-8";
// Shared by the route table and yygPay, so the URL sent and the prefix recognised stay the same.
// It already opens the query, so further parameters are joined with "&".
const QString kYygPay = QStringLiteral("/JPData/API.ashx?action=UserPay");

QString neteaseUrl(const QString &pathAndQuery)
{
    return HostRoles::url(HostRole::NeteaseWeb, pathAndQuery);
}

Outgoing get(const QString &url)
{
    Outgoing out;
    out.request = Http::desktopRequest(url);
    return out;
}

Outgoing post(const QString &url, const Http::Form &form)
{
    Outgoing out;
    out.request = Http::desktopRequest(url);
    out.body = form.toBody();
    out.post = true;
    return out;
}

// Takes qint64 so that int quantities and Unix seconds go through one helper without narrowing.
QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

// No path here is the start of another on the same host, so the present order decides nothing. A
// new row whose path extends an existing one must stand above it, or the shorter one would win.
const QVector<Http::Route<Step>> &routes()
{
    using R = HostRole;
    static const QVector<Http::Route<Step>> rows = {
        {R::NeteaseWeb, QStringLiteral("/cart/index.do"), Step::Cart},
        {R::NeteaseWeb, QStringLiteral("/cart/get.do"), Step::CartList},
        {R::NeteaseWeb, QStringLiteral("/antiaddi/inf/check.do"), Step::AntiAddiction},
        {R::NeteaseWeb, QStringLiteral("/cart/update.do"), Step::CartUpdate},
        {R::NeteaseWeb, QStringLiteral("/cart/submit.do"), Step::Submit},
        {R::NeteaseWeb, QStringLiteral("/newpay/order/info.do"), Step::OrderInfo},
        {R::NeteaseWeb, QStringLiteral("/newpay/order/confirm.do"), Step::OrderConfirm},
        {R::NeteaseWeb, QStringLiteral("/cashier/order/info.do"), Step::Cashier},
        {R::NeteaseWeb, QStringLiteral("/cashier/order/confirm.do"), Step::CashierConfirm},
        {R::NeteaseWeb, QStringLiteral("/newpay/order/result.do"), Step::Result},
        {R::YygCart, QStringLiteral("/payment.do"), Step::YygPaymentPage},
        {R::YygTrade, kYygPay, Step::YygPay},
    };
    return rows;
}

// Query strings do not matter, since rows match as prefixes: "/cart/get.do?token=x&t=5" on the
// NetEase host gives CartList. A URL that fits no row gives Other.
Step route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), Step::Other);
}

// Goods 123, quantity 2 and period 45 give "/cart/index.do?gid=123&num=2&period=45&regularBuy=1".
Outgoing neteaseCart(const QString &goodsId, int quantity, int period)
{
    return get(neteaseUrl(QStringLiteral("/cart/index.do?gid=") + goodsId +
                          QStringLiteral("&num=") + number(quantity) + QStringLiteral("&period=") +
                          number(period) + QStringLiteral("&regularBuy=1")));
}

// The token travels in the query here, while the later NetEase steps that need one post it in a
// form.
Outgoing neteaseCartList(const QString &token, qint64 t)
{
    return get(neteaseUrl(QStringLiteral("/cart/get.do?token=") + token + QStringLiteral("&t=") +
                          number(t)));
}

// The id is parsed and printed again as a number, so no stray text can break the JSON. " 123 "
// with quantity 2 gives [{"dictId":123,"amount":2}]; "12a" fails to parse as a whole and goes as
// 0, not 12.
QString orderItems(const QString &dictId, int quantity)
{
    bool ok = false;
    const qint64 id = dictId.trimmed().toLongLong(&ok);
    return QStringLiteral("[{\"dictId\":%1,\"amount\":%2}]").arg(ok ? id : 0).arg(quantity);
}

Outgoing antiAddiction(const QString &token, const QString &unixSeconds, const QString &dictId,
                       int quantity)
{
    Http::Form form;
    form.composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("t"), unixSeconds)
        .composed(QStringLiteral("orderItems"), orderItems(dictId, quantity))
        .composed(QStringLiteral("regularBuy"), QStringLiteral("1"));
    return post(neteaseUrl(QStringLiteral("/antiaddi/inf/check.do")), form);
}

// itemId is the cart entry's own id from readCartList, not the goods id used to fill the cart.
Outgoing cartUpdate(const QString &token, const QString &unixSeconds, const QString &itemId,
                    int quantity)
{
    Http::Form form;
    form.composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("t"), unixSeconds)
        .composed(QStringLiteral("regularBuy"), QStringLiteral("1"))
        .composed(QStringLiteral("id"), itemId)
        .composed(QStringLiteral("num"), number(quantity));
    return post(neteaseUrl(QStringLiteral("/cart/update.do")), form);
}

// Carries no quantity: the order relies on the one cartUpdate has set for the same itemId before.
Outgoing cartSubmit(const QString &token, const QString &unixSeconds, const QString &itemId)
{
    Http::Form form;
    form.composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("t"), unixSeconds)
        .composed(QStringLiteral("id"), itemId);
    return post(neteaseUrl(QStringLiteral("/cart/submit.do")), form);
}

Outgoing orderInfo()
{
    return get(neteaseUrl(QStringLiteral("/newpay/order/info.do")));
}

Outgoing orderConfirm(const QString &token, const QString &unixSeconds)
{
    Http::Form form;
    form.composed(QStringLiteral("bonusid"), QString())
        .composed(QStringLiteral("validCode"), QString())
        .composed(QStringLiteral("validToken"), QString())
        .composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("t"), unixSeconds);
    return post(neteaseUrl(QStringLiteral("/newpay/order/confirm.do")), form);
}

// Looks only at the first element. A body that does not parse, a missing "result" and a "result"
// that is no array all come back with found false, because toArray() yields an empty array for
// anything else.
CartEntry readCartList(const QByteArray &body)
{
    CartEntry entry;
    bool ok = false;
    const QJsonObject object = Reply::parseObject(body, &ok);
    if (!ok)
        return entry;
    const QJsonArray result = object.value(QStringLiteral("result")).toArray();
    if (result.isEmpty())
        return entry;
    const QJsonObject first = result.first().toObject();
    // Says only that the array has a first element. An entry without "id" or "info" still counts
    // as found, so itemId is not guaranteed to be filled.
    entry.found = true;
    entry.itemId = Reply::string(first, QStringLiteral("id"));
    entry.gid =
        Reply::integer(first.value(QStringLiteral("info")).toObject(), QStringLiteral("gid"));
    return entry;
}

// Separates three cases the caller treats differently: no JSON (parsed false, outcome unknown),
// JSON without "result" such as {"code":1} (no order was confirmed), and a "result" whose url
// leads to the cashier. A "result" that is not an object reads as an empty one, so it has no url
// to offer.
ConfirmedOrder readOrderConfirm(const QByteArray &body)
{
    ConfirmedOrder order;
    const QJsonObject object = Reply::parseObject(body, &order.parsed);
    if (!order.parsed || !object.contains(QStringLiteral("result")))
        return order;
    order.hasResult = true;
    order.cashierUrl =
        Reply::string(object.value(QStringLiteral("result")).toObject(), QStringLiteral("url"));
    return order;
}

// Each value is searched for on its own, so the order of the fields in the script does not matter.
// A field that is not found comes back as an empty string and nothing flags it.
CashierForm readCashier(const QString &page)
{
    // Built once: the scanner compiles its pattern.
    static const PageScanner payType(QStringLiteral(".+payType:\\s+'(.+)',"));
    // The blank required before the name keeps a longer name that ends in "orderId" from matching.
    static const PageScanner orderId(QStringLiteral(".+\\s+orderId\\s*:\\s*'(.+)',"));
    static const PageScanner cpOrderId(QStringLiteral(".+cpOrderId\\s*:\\s*'(.+)',"));
    static const PageScanner cpid(QStringLiteral(".+cpid:\\s*'(.+)',"));
    // This value, like money and createTime, stands without quotes in the script, so the capture
    // runs up to the next comma.
    static const PageScanner coin(QStringLiteral(".+coin\\s*:\\s*(.+),"));
    static const PageScanner money(QStringLiteral(".+money\\s*:\\s*(.+),"));
    static const PageScanner payToken(QStringLiteral(".+payToken\\s*:\\s*'(.+)',"));
    static const PageScanner appType(QStringLiteral(".+appType\\s*:\\s*'(.+)',"));
    static const PageScanner bankId(QStringLiteral(".+bankId\\s*:\\s*'(.+)',"));
    static const PageScanner createTime(QStringLiteral(".+createTime\\s*:\\s*(.+),"));
    CashierForm form;
    form.payType = payType.capture(page);
    form.orderId = orderId.capture(page);
    form.cpOrderId = cpOrderId.capture(page);
    form.cpid = cpid.capture(page);
    // With no closing quote to stop at, blanks before the comma land in the capture: "coin: 5 ,"
    // yields "5 ", trimmed to "5".
    form.coin = coin.capture(page).trimmed();
    form.money = money.capture(page).trimmed();
    form.payToken = payToken.capture(page);
    form.appType = appType.capture(page);
    form.bankId = bankId.capture(page).trimmed();
    form.createTime = createTime.capture(page).trimmed();
    return form;
}

// The page's values go back as the text they were read as, so amounts are never reformatted. The
// token is the caller's cookie value, not the page's payToken, and "t" is the page's createTime,
// where the other forms send the current time.
Outgoing cashierConfirm(const CashierForm &form, const QString &cashierToken)
{
    Http::Form body;
    body.composed(QStringLiteral("apptype"), form.appType)
        .composed(QStringLiteral("paytype"), form.payType)
        .composed(QStringLiteral("orderid"), form.orderId)
        .composed(QStringLiteral("cporderid"), form.cpOrderId)
        .composed(QStringLiteral("cpid"), form.cpid)
        .composed(QStringLiteral("coin"), form.coin)
        .composed(QStringLiteral("money"), form.money)
        .composed(QStringLiteral("bankid"), form.bankId)
        .composed(QStringLiteral("needpayrmb"), QStringLiteral("0"))
        .composed(QStringLiteral("token"), cashierToken)
        .composed(QStringLiteral("ver"), QStringLiteral("1"))
        .composed(QStringLiteral("t"), form.createTime);
    return post(neteaseUrl(QStringLiteral("/cashier/order/confirm.do")), body);
}

CashierAnswer readCashierConfirm(const QByteArray &body)
{
    bool ok = false;
    const QJsonObject object = Reply::parseObject(body, &ok);
    // The optional keeps a missing or non-integer code apart from a real 0, which would otherwise
    // read as paid. {"code":0} gives Paid, {"code":5} Refused, {} Unreadable.
    const std::optional<qint64> code =
        ok ? Reply::exactInteger(object, QStringLiteral("code")) : std::nullopt;
    if (!code)
        return CashierAnswer::Unreadable;
    return *code == 0 ? CashierAnswer::Paid : CashierAnswer::Refused;
}

// Takes the page's cpOrderId, not its orderId; the two are separate fields of CashierForm.
Outgoing orderResult(const QString &cpOrderId)
{
    return get(neteaseUrl(QStringLiteral("/newpay/order/result.do?id=") + cpOrderId));
}

bool isSuccessPage(const QString &page)
{
    return Reply::matchesWhole(page, QStringLiteral(".+参与成功.+"));
}

QString yygCookieDomain()
{
    const QString host = HostRoles::hostName(HostRole::YygCart);
    // Must come before the split: an IPv4 address has four dot-separated parts and would lose its
    // first number below.
    if (!QHostAddress(host).isNull())
        return QLatin1Char('.') + host;
    const QStringList labels = host.split(QLatin1Char('.'));
    // With two labels, dropping one would leave only the top-level domain: "example.com" becomes
    // ".example.com", not ".com".
    if (labels.size() <= 2)
        return QLatin1Char('.') + host;
    // Drops exactly one label, so "cart.example.com" gives ".example.com" and "a.b.example.com"
    // gives ".b.example.com".
    return QLatin1Char('.') + labels.mid(1).join(QLatin1Char('.'));
}

QList<QNetworkCookie> yygCartCookies(const QString &account, const QString &userId,
                                     const QString &codeId, const QString &totalText, int quantity)
{
    const QString n = number(quantity);
    // For quantity 2, code 55 and total 100 the values before encoding are "1|2|55,100,2" and
    // "55|2". The quantity appears twice in the first. The multi-argument arg() fills all places
    // in one pass, so a "%" inside a value is not taken for a placeholder.
    QList<QNetworkCookie> cookies = {
        QNetworkCookie("_uName", account.toUtf8()),
        QNetworkCookie(
            "_CartData_" + userId.toUtf8(),
            Http::encodeTyped(QStringLiteral("1|%1|%2,%3,%4").arg(n, codeId, totalText, n))
                .toLatin1()),
        QNetworkCookie("_CartDataSel",
                       Http::encodeTyped(QStringLiteral("%1|%2").arg(codeId, n)).toLatin1()),
    };
    const QString domain = yygCookieDomain();
    for (QNetworkCookie &cookie : cookies)
        cookie.setDomain(domain);
    return cookies;
}

Outgoing yygPaymentPage()
{
    // Does not use get(), because that helper builds NetEase-style desktop requests and the Yyg
    // hosts go through yygRequest.
    Outgoing out;
    out.request = Http::yygRequest(
        HostRoles::url(HostRole::YygCart, QStringLiteral("/payment.do")),
        HostRoles::url(HostRole::YygCart, QStringLiteral("/CartList.do")), HostRole::YygCart);
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, kJavascriptType);
    return out;
}

Outgoing yygPay(bool useBonus, int quantity, qint64 unixSeconds)
{
    // The balance case carries a second parameter inside the value, so the text must be appended
    // to the URL unescaped. Paying with points for quantity 3 gives "300"; widening before the
    // multiplication keeps a large quantity from overflowing int.
    const QString integral =
        useBonus ? number(qint64(quantity) * 100) : QStringLiteral("0&isBalance=1");
    // Both numbers come from the one time passed in: 1000 gives "jQuery991" and a closing 1000.
    // The reply is then read as JSONP by readYygPay.
    const QString url = HostRoles::url(HostRole::YygTrade, kYygPay) +
                        QStringLiteral("&device=0&integral=") + integral +
                        QStringLiteral("&payMoney=1&checkSN=&fun=jQuery") +
                        number(unixSeconds - 9) + QStringLiteral("&_") + number(unixSeconds);
    Outgoing out;
    out.request = Http::yygRequest(
        url, HostRoles::url(HostRole::YygCart, QStringLiteral("/payment.do")), HostRole::YygTrade);
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, kJavascriptType);
    return out;
}

// parsed and hasState are separate, so a well-formed reply without a usable state can be told from
// one that is no JSONP at all. The caller treats both as unknown.
YygPayReply readYygPay(const QByteArray &body)
{
    YygPayReply reply;
    const QJsonObject object = Reply::parseJsonp(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    // A state that is missing or no integer tells nothing: it must not read as 0, "paid".
    const std::optional<qint64> state = Reply::exactInteger(object, QStringLiteral("state"));
    // The range is checked before narrowing: 4294967296 cut down to a 32-bit int would become 0
    // and pass for a successful payment.
    if (state && *state >= std::numeric_limits<int>::min() &&
        *state <= std::numeric_limits<int>::max()) {
        reply.hasState = true;
        reply.state = int(*state);
    }
    return reply;
}

// Only supplies text; whether the payment succeeded is decided by the caller from state 0. States
// without a case of their own, negative ones included, show their number, so 7 ends the message
// with "7".
QString yygStateMessage(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("下单成功");
    case 1:
        return QStringLiteral("购物车内没有商品,请重新下单！");
    case 10:
        return QStringLiteral("云购小号登录失效,请重新登录！");
    case 3:
        return QStringLiteral("您可能设置了支付密码，建议登录官方后台设置好小额免密码再来下单！");
    default:
        return QStringLiteral("下单失败,错误代码：%1").arg(state);
    }
}

} // namespace PurchaseProtocol
