#include "trend/purchase/YygPurchaseChain.h"

#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "shell/core/ClientClock.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

#include <limits>
#include <optional>

namespace YygPurchase {

namespace {

const QByteArray kJavascriptType = "application/x-javascript; charset=utf-8";
const QString kYygPay = QStringLiteral("/JPData/API.ashx?action=UserPay");

} // namespace

const QVector<Http::Route<Step>> &routes()
{
    using R = HostRole;
    static const QVector<Http::Route<Step>> rows = {
        {R::YygCart, QStringLiteral("/payment.do"), Step::PaymentPage},
        {R::YygTrade, kYygPay, Step::Pay},
    };
    return rows;
}

Step route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), Step::Other);
}

QString cookieDomain()
{
    const QString host = HostRoles::hostName(HostRole::YygCart);
    if (!QHostAddress(host).isNull())
        return QLatin1Char('.') + host;
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() <= 2)
        return QLatin1Char('.') + host;
    return QLatin1Char('.') + labels.mid(1).join(QLatin1Char('.'));
}

QList<QNetworkCookie> cartCookies(const QString &account, const QString &userId,
                                  const QString &codeId, const QString &totalText, int quantity)
{
    const QString n = QString::number(quantity);
    QList<QNetworkCookie> cookies = {
        QNetworkCookie("_uName", account.toUtf8()),
        QNetworkCookie(
            "_CartData_" + userId.toUtf8(),
            Http::encodeTyped(QStringLiteral("1|%1|%2,%3,%4").arg(n, codeId, totalText, n))
                .toLatin1()),
        QNetworkCookie("_CartDataSel",
                       Http::encodeTyped(QStringLiteral("%1|%2").arg(codeId, n)).toLatin1()),
    };
    const QString domain = cookieDomain();
    for (QNetworkCookie &cookie : cookies)
        cookie.setDomain(domain);
    return cookies;
}

Outgoing paymentPage()
{
    Outgoing out;
    out.request = Http::yygRequest(
        HostRoles::url(HostRole::YygCart, QStringLiteral("/payment.do")),
        HostRoles::url(HostRole::YygCart, QStringLiteral("/CartList.do")), HostRole::YygCart);
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, kJavascriptType);
    return out;
}

Outgoing pay(bool useBonus, int quantity, qint64 unixSeconds)
{
    const QString integral =
        useBonus ? QString::number(qint64(quantity) * 100) : QStringLiteral("0&isBalance=1");
    const QString url =
        HostRoles::url(HostRole::YygTrade, kYygPay) + QStringLiteral("&device=0&integral=") +
        integral + QStringLiteral("&payMoney=1&checkSN=&fun=jQuery") +
        QString::number(unixSeconds - 9) + QStringLiteral("&_") + QString::number(unixSeconds);
    Outgoing out;
    out.request = Http::yygRequest(
        url, HostRoles::url(HostRole::YygCart, QStringLiteral("/payment.do")), HostRole::YygTrade);
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, kJavascriptType);
    return out;
}

PayReply readPay(const QByteArray &body)
{
    PayReply reply;
    const QJsonObject object = Reply::parseJsonp(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    // A state that is missing or no integer tells nothing: it must not read as 0, "paid".
    const std::optional<qint64> state = Reply::exactInteger(object, QStringLiteral("state"));
    if (state && *state >= std::numeric_limits<int>::min() &&
        *state <= std::numeric_limits<int>::max()) {
        reply.hasState = true;
        reply.state = int(*state);
    }
    return reply;
}

QString stateMessage(int state)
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

} // namespace YygPurchase

using YygPurchase::Outgoing;
using YygPurchase::Step;

YygChain::YygChain(NetworkCookie *store, const QString &account, const QString &userId,
                   const QString &codeId, const QString &totalText, int quantity, bool useBonus)
    : m_store(store), m_quantity(quantity), m_useBonus(useBonus)
{
    const QList<QNetworkCookie> cart =
        YygPurchase::cartCookies(account, userId, codeId, totalText, quantity);
    for (const QNetworkCookie &cookie : cart)
        m_store->insertCookie(cookie);
}

ChainStart YygChain::start(PlatformSession &session, const PurchaseOrder &order)
{
    ChainStart start;
    start.refusal = fundsRefusal(order);
    if (!start.refusal.isEmpty())
        return start;
    // The purchase starts from the sub-account's current login cookies.
    session.reloadCookies();
    start.chain =
        std::make_unique<YygChain>(session.cookieStore(), order.account, order.userId, order.codeId,
                                   order.totalText, order.quantity, order.useBonus);
    return start;
}

QString YygChain::fundsRefusal(const PurchaseOrder &order)
{
    if (order.useBonus) {
        if (order.bonus - qint64(order.quantity) * 100 < 0)
            return QStringLiteral("您的福分不足，不能完成此次购买!");
    } else if (order.balance - order.quantity < 0) {
        return QStringLiteral("您的余额不足，不能完成此次购买!");
    }
    return QString();
}

const QVector<Http::Route<Step>> &YygChain::routes() const
{
    return YygPurchase::routes();
}

Outgoing YygChain::first()
{
    m_expected = Step::PaymentPage;
    return YygPurchase::paymentPage();
}

ChainStep YygChain::onStep(Step step, const QByteArray &body)
{
    if (step == Step::PaymentPage) {
        m_paymentSent = true;
        return send(YygPurchase::pay(m_useBonus, m_quantity, ClientClock::nowSecs()), Step::Pay);
    }
    if (step != Step::Pay)
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    // The cart is spent, whatever the platform answered.
    QList<QNetworkCookie> cookies = m_store->getCookies();
    for (QNetworkCookie &cookie : cookies) {
        if (cookie.name().startsWith("_CartData"))
            cookie.setValue(QByteArray());
    }
    m_store->setCookies(cookies);
    const YygPurchase::PayReply reply = YygPurchase::readPay(body);
    if (!reply.parsed || !reply.hasState)
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    return end(reply.state == 0 ? PurchaseOutcome::Succeeded : PurchaseOutcome::Refused,
               YygPurchase::stateMessage(reply.state), reply.state);
}
