/*
 * Carries one purchase through the Netease web pages as a chain of requests, each built once the
 * reply before it has come in. The free functions write the requests and read the replies without
 * keeping state; NeteaseChain holds what must survive between steps. The path is cart, cart list,
 * check, cart update, second check, submit, order info, order confirmation, cashier page, cashier
 * confirmation and result page. The session token is taken from the cookie store for each request
 * that needs it. The chain ends as Succeeded, Refused or Unknown, and Unknown stands wherever the
 * replies do not settle what happened.
 */
#include "trend/purchase/NeteasePurchaseChain.h"

#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QVector>

#include <optional>

namespace NeteasePurchase {

namespace {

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

} // namespace

const QVector<Http::Route<Step>> &routes()
{
    using R = HostRole;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The Cashier row is the only one whose URL is not written here: that address comes out of the
    // order confirmation.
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
    };
    return rows;
}

Step route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), Step::Other);
}

// Goods 123, quantity 5 and period 7 ask for /cart/index.do?gid=123&num=5&period=7&regularBuy=1.
// The goods ID goes into the query as it stands, so it has to be fit for a URL already.
Outgoing cart(const QString &goodsId, int quantity, int period)
{
    return get(neteaseUrl(QStringLiteral("/cart/index.do?gid=") + goodsId +
                          QStringLiteral("&num=") + QString::number(quantity) +
                          QStringLiteral("&period=") + QString::number(period) +
                          QStringLiteral("&regularBuy=1")));
}

// The chain passes a number from RandomCache::seededNumber as `t` here, while its later token
// requests, up to the order confirmation, send the Unix time in seconds.
Outgoing cartList(const QString &token, qint64 t)
{
    return get(neteaseUrl(QStringLiteral("/cart/get.do?token=") + token + QStringLiteral("&t=") +
                          QString::number(t)));
}

// Writes the JSON by hand, and passes the ID through a number so that only an integer can land in
// it. " 123 " with quantity 2 gives [{"dictId":123,"amount":2}]; an empty or non-numeric ID gives
// dictId 0.
QString orderItems(const QString &dictId, int quantity)
{
    bool ok = false;
    const qint64 id = dictId.trimmed().toLongLong(&ok);
    return QStringLiteral("[{\"dictId\":%1,\"amount\":%2}]").arg(ok ? id : 0).arg(quantity);
}

// Both checks of a purchase post to this same path, so the reply's URL cannot tell them apart; the
// chain's m_purchaseStep does.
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

// `itemId` is the cart entry's own id as readCartList found it, not the goods ID.
Outgoing cartUpdate(const QString &token, const QString &unixSeconds, const QString &itemId,
                    int quantity)
{
    Http::Form form;
    form.composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("t"), unixSeconds)
        .composed(QStringLiteral("regularBuy"), QStringLiteral("1"))
        .composed(QStringLiteral("id"), itemId)
        .composed(QStringLiteral("num"), QString::number(quantity));
    return post(neteaseUrl(QStringLiteral("/cart/update.do")), form);
}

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

// Reads only the first entry of `result`. A body that is no JSON object, a missing `result`, one
// that is not an array and an empty one all look the same to the caller: `found` stays false.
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
    entry.found = true;
    entry.itemId = Reply::string(first, QStringLiteral("id"));
    entry.gid =
        Reply::integer(first.value(QStringLiteral("info")).toObject(), QStringLiteral("gid"));
    return entry;
}

// Keeps two failures apart because the chain ends differently on them: an unparsed body leaves the
// outcome Unknown, while a parsed one without `result` is a refusal. A `result` that is not an
// object counts as present but yields no cashier address, which is a refusal too.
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

CashierForm readCashier(const QString &page)
{
    // Built once: the scanner compiles its pattern.
    static const PageScanner payType(QStringLiteral(".+payType:\\s+'(.+)',"));
    // The \s+ before the name demands white space there, so a longer name that merely ends in
    // orderId does not match.
    static const PageScanner orderId(QStringLiteral(".+\\s+orderId\\s*:\\s*'(.+)',"));
    static const PageScanner cpOrderId(QStringLiteral(".+cpOrderId\\s*:\\s*'(.+)',"));
    static const PageScanner cpid(QStringLiteral(".+cpid:\\s*'(.+)',"));
    // coin, money and createTime stand in the page without quotes, so their patterns run up to a
    // comma and may take blanks along. From "coin : 12 ," the group holds "12 ", which is why
    // these captures are trimmed below.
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
    form.coin = coin.capture(page).trimmed();
    form.money = money.capture(page).trimmed();
    form.payToken = payToken.capture(page);
    form.appType = appType.capture(page);
    form.bankId = bankId.capture(page).trimmed();
    form.createTime = createTime.capture(page).trimmed();
    return form;
}

// Sends the cashier page's own values back. Two fields differ from the earlier posts: `token` is
// the cashier's cookie value, not the session token, and `t` is the page's createTime, not the
// current time.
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

// Only a readable integer `code` decides: 0 is Paid, any other value, such as 5, is Refused.
// Without one the answer is Unreadable, kept apart from Refused because the result step may report
// a failure only after a real refusal.
CashierAnswer readCashierConfirm(const QByteArray &body)
{
    bool ok = false;
    const QJsonObject object = Reply::parseObject(body, &ok);
    const std::optional<qint64> code =
        ok ? Reply::exactInteger(object, QStringLiteral("code")) : std::nullopt;
    if (!code)
        return CashierAnswer::Unreadable;
    return *code == 0 ? CashierAnswer::Paid : CashierAnswer::Refused;
}

Outgoing orderResult(const QString &cpOrderId)
{
    return get(neteaseUrl(QStringLiteral("/newpay/order/result.do?id=") + cpOrderId));
}

// The pattern wants at least one character on each side of the phrase, so a body holding nothing
// but the phrase does not count as success.
bool isSuccessPage(const QString &page)
{
    return Reply::matchesWhole(page, QStringLiteral(".+参与成功.+"));
}

} // namespace NeteasePurchase

using NeteasePurchase::Outgoing;
using NeteasePurchase::Step;

namespace {

const QString kNeteaseFailed = QStringLiteral("夺宝失败");

} // namespace

// The store is borrowed, not owned: it is read again at later steps and has to outlive the chain.
NeteaseChain::NeteaseChain(const NetworkCookie *store, const QString &goodsId, int quantity,
                           int period)
    : m_store(store), m_goodsId(goodsId), m_quantity(quantity), m_period(period)
{
}

// Gives either a refusal text or a chain, not both. With a refusal the chain stays unset, so no
// request of this purchase is made.
ChainStart NeteaseChain::start(PlatformSession &session, const PurchaseOrder &order)
{
    ChainStart start;
    start.refusal = fundsRefusal(order);
    if (start.refusal.isEmpty())
        start.chain = std::make_unique<NeteaseChain>(session.cookieStore(), order.goodsId,
                                                     order.quantity, order.period);
    return start;
}

// Compares the quantity with the balance directly, one unit per share: balance 5 covers quantity 5
// (5 - 5 = 0), balance 4 does not (-1). With useBonus set the balance is not looked at, and a
// shortfall can only show in the platform's replies.
QString NeteaseChain::fundsRefusal(const PurchaseOrder &order)
{
    if (!order.useBonus && order.balance - order.quantity < 0)
        return QStringLiteral("您的余额不足，不能完成此次购买");
    return QString();
}

// Looked up on every call instead of being stored, so a session cookie that changes in the store
// midway reaches the next request.
QString NeteaseChain::token() const
{
    return NeteaseLogin::sessionToken(m_store->getCookies());
}

const QVector<Http::Route<Step>> &NeteaseChain::routes() const
{
    return NeteasePurchase::routes();
}

// This request is returned directly instead of through `send`, so the step it expects is recorded
// by hand.
Outgoing NeteaseChain::first()
{
    m_expected = Step::Cart;
    return NeteasePurchase::cart(m_goodsId, m_quantity, m_period);
}

// Set m_purchaseStep before calling this: the reply's handler reads it to choose what follows the
// check.
ChainStep NeteaseChain::check(const QString &dictId)
{
    return send(
        NeteasePurchase::antiAddiction(token(), RandomCache::unixSecondsText(), dictId, m_quantity),
        Step::AntiAddiction);
}

// Takes the reply to `step` and returns the next request or the end. Only the cart list, order
// confirmation, cashier page, cashier confirmation and result bodies are read; for the other steps
// the arrival of the reply is what moves the chain on. m_purchaseStep counts the cart phase: 1
// once the cart page is in, 2 once the list is in, 3 once the cart is updated.
ChainStep NeteaseChain::onStep(Step step, const QByteArray &body)
{
    switch (step) {
    case Step::Cart:
        m_purchaseStep = 1;
        return send(NeteasePurchase::cartList(token(), RandomCache::seededNumber()),
                    Step::CartList);
    case Step::CartList: {
        m_purchaseStep = 2;
        const NeteasePurchase::CartEntry entry = NeteasePurchase::readCartList(body);
        // An empty list keeps the last entry's id and checks goods 0, as the cart page does.
        if (entry.found)
            m_cartItemId = entry.itemId;
        // A listed entry with gid 42 is checked as "42"; an empty list is checked as "0", which
        // orderItems writes as dictId 0.
        return check(QString::number(entry.found ? entry.gid : 0));
    }
    case Step::AntiAddiction:
        // After the first check (2) the cart entry gets its quantity; after the second (3) the
        // cart is submitted. Any other value means the check came out of turn, and the chain
        // stops.
        if (m_purchaseStep == 2)
            return send(NeteasePurchase::cartUpdate(token(), RandomCache::unixSecondsText(),
                                                    m_cartItemId, m_quantity),
                        Step::CartUpdate);
        if (m_purchaseStep == 3)
            return send(
                NeteasePurchase::cartSubmit(token(), RandomCache::unixSecondsText(), m_cartItemId),
                Step::Submit);
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    case Step::CartUpdate:
        // Must change before the second check is sent. Left at 2, that check's reply would send
        // the cart update again, and the two steps would repeat without end.
        m_purchaseStep = 3;
        // This check names the goods ID of the order itself, where the first one named the gid
        // read from the cart.
        return check(m_goodsId);
    case Step::Submit:
        return send(NeteasePurchase::orderInfo(), Step::OrderInfo);
    case Step::OrderInfo:
        return send(NeteasePurchase::orderConfirm(token(), RandomCache::unixSecondsText()),
                    Step::OrderConfirm);
    case Step::OrderConfirm: {
        const NeteasePurchase::ConfirmedOrder order = NeteasePurchase::readOrderConfirm(body);
        // A reply that cannot be parsed does not tell whether the order was made, so it must not
        // be reported as a refusal.
        if (!order.parsed)
            return end(PurchaseOutcome::Unknown, kUnknownOutcome);
        // The platform confirmed no order: nothing was paid.
        if (!order.hasResult || order.cashierUrl.isEmpty())
            return end(PurchaseOutcome::Refused, kNeteaseFailed);
        Outgoing cashier;
        // Resolving against the site's root lets the platform give either form: a path such as
        // /cashier/order/info.do gets the site's host, and a full URL keeps its own.
        cashier.request =
            QNetworkRequest(QUrl(HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/")))
                                .resolved(Http::toUrl(order.cashierUrl)));
        return send(cashier, Step::Cashier);
    }
    case Step::Cashier: {
        const NeteasePurchase::CashierForm form = NeteasePurchase::readCashier(Reply::text(body));
        // Kept in a member because the result page is asked for one reply later, when this form is
        // gone.
        m_cpOrderId = form.cpOrderId;
        const QString cashierToken =
            lastCookieValue(m_store->getCookies(), QByteArrayLiteral("CASHIER_TOKEN"));
        // Set before the confirmation is handed over: from here on money may be taken even if no
        // reply ever arrives.
        m_paymentSent = true;
        return send(NeteasePurchase::cashierConfirm(form, cashierToken), Step::CashierConfirm);
    }
    case Step::CashierConfirm: {
        // The answer is only remembered. The result page is asked for even after Refused or
        // Unreadable, since that page has the last word.
        m_cashierAnswer = NeteasePurchase::readCashierConfirm(body);
        Outgoing result = NeteasePurchase::orderResult(m_cpOrderId);
        qDebug().noquote() << QStringLiteral("url=") +
                                  LogMask::mask(result.request.url().toString(QUrl::FullyEncoded));
        return send(result, Step::Result);
    }
    case Step::Result:
        // Tested before the cashier's answer, so a success page ends as Succeeded even when the
        // cashier's reply read as Refused or Unreadable.
        if (NeteasePurchase::isSuccessPage(Reply::text(body)))
            return end(PurchaseOutcome::Succeeded, QStringLiteral("参与成功"));
        // Only a cashier that refused the payment makes this a failure: after one that took
        // the money, or one that could not be read, a page we do not know proves nothing.
        if (m_cashierAnswer == NeteasePurchase::CashierAnswer::Refused)
            return end(PurchaseOutcome::Refused, kNeteaseFailed);
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    // Takes Step::Other, the step `route` gives a URL that fits no row; such a reply says nothing
    // about the purchase.
    default:
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    }
}
