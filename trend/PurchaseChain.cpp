#include "trend/PurchaseChain.h"

#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "shell/core/ClientClock.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QDateTime>
#include <QDebug>
#include <QUrl>

using PurchaseProtocol::Outgoing;
using PurchaseProtocol::Step;

const QString kUnknownOutcome = QStringLiteral("结果未知，请查看购买记录");

namespace {

const QString kNeteaseFailed = QStringLiteral("夺宝失败");

} // namespace

ChainStart PurchaseChain::start(Platform platform, PlatformSession &session,
                                const PurchaseOrder &order)
{
    ChainStart start;
    switch (platform) {
    case Platform::Netease:
        start.refusal = NeteaseChain::fundsRefusal(order);
        if (start.refusal.isEmpty())
            start.chain = std::make_unique<NeteaseChain>(session.cookieStore(), order.goodsId,
                                                         order.quantity, order.period);
        break;
    case Platform::Yyg:
        start.refusal = YygChain::fundsRefusal(order);
        if (!start.refusal.isEmpty())
            break;
        // The purchase starts from the sub-account's current login cookies.
        session.reloadCookies();
        start.chain = std::make_unique<YygChain>(session.cookieStore(), order.account, order.userId,
                                                 order.codeId, order.totalText, order.quantity,
                                                 order.useBonus);
        break;
    }
    return start;
}

ChainStep PurchaseChain::send(Outgoing next, Step expected)
{
    m_expected = expected;
    ChainStep step;
    step.next = std::move(next);
    return step;
}

ChainStep PurchaseChain::end(PurchaseOutcome::Kind kind, const QString &message, int state)
{
    ChainStep step;
    step.finished = true;
    step.outcome.kind = kind;
    step.outcome.message = message;
    step.outcome.state = state;
    return step;
}

// ---- NetEase ----

NeteaseChain::NeteaseChain(const NetworkCookie *store, const QString &goodsId, int quantity,
                           int period)
    : m_store(store), m_goodsId(goodsId), m_quantity(quantity), m_period(period)
{
}

QString NeteaseChain::fundsRefusal(const PurchaseOrder &order)
{
    if (!order.useBonus && order.balance - order.quantity < 0)
        return QStringLiteral("您的余额不足，不能完成此次购买");
    return QString();
}

QString NeteaseChain::token() const
{
    return neteaseSessionToken(m_store->getCookies());
}

Outgoing NeteaseChain::first()
{
    m_expected = Step::Cart;
    return PurchaseProtocol::neteaseCart(m_goodsId, m_quantity, m_period);
}

ChainStep NeteaseChain::check(const QString &dictId)
{
    return send(PurchaseProtocol::antiAddiction(token(), RandomCache::unixSecondsText(), dictId,
                                                m_quantity),
                Step::AntiAddiction);
}

ChainStep NeteaseChain::onReply(Step step, const QByteArray &body)
{
    switch (step) {
    case Step::Cart:
        m_purchaseStep = 1;
        return send(PurchaseProtocol::neteaseCartList(token(), RandomCache::seededNumber()),
                    Step::CartList);
    case Step::CartList: {
        m_purchaseStep = 2;
        const PurchaseProtocol::CartEntry entry = PurchaseProtocol::readCartList(body);
        // An empty list keeps the last entry's id and checks goods 0, as the cart page does.
        if (entry.found)
            m_cartItemId = entry.itemId;
        return check(QString::number(entry.found ? entry.gid : 0));
    }
    case Step::AntiAddiction:
        if (m_purchaseStep == 2)
            return send(PurchaseProtocol::cartUpdate(token(), RandomCache::unixSecondsText(),
                                                     m_cartItemId, m_quantity),
                        Step::CartUpdate);
        if (m_purchaseStep == 3)
            return send(
                PurchaseProtocol::cartSubmit(token(), RandomCache::unixSecondsText(), m_cartItemId),
                Step::Submit);
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    case Step::CartUpdate:
        m_purchaseStep = 3;
        return check(m_goodsId);
    case Step::Submit:
        return send(PurchaseProtocol::orderInfo(), Step::OrderInfo);
    case Step::OrderInfo:
        return send(PurchaseProtocol::orderConfirm(token(), RandomCache::unixSecondsText()),
                    Step::OrderConfirm);
    case Step::OrderConfirm: {
        const PurchaseProtocol::ConfirmedOrder order = PurchaseProtocol::readOrderConfirm(body);
        if (!order.parsed)
            return end(PurchaseOutcome::Unknown, kUnknownOutcome);
        // The platform confirmed no order: nothing was paid.
        if (!order.hasResult || order.cashierUrl.isEmpty())
            return end(PurchaseOutcome::Refused, kNeteaseFailed);
        Outgoing cashier;
        cashier.request =
            QNetworkRequest(QUrl(HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/")))
                                .resolved(Http::toUrl(order.cashierUrl)));
        return send(cashier, Step::Cashier);
    }
    case Step::Cashier: {
        const PurchaseProtocol::CashierForm form = PurchaseProtocol::readCashier(Reply::text(body));
        m_cpOrderId = form.cpOrderId;
        const QString cashierToken =
            lastCookieValue(m_store->getCookies(), QByteArrayLiteral("CASHIER_TOKEN"));
        m_paymentSent = true;
        return send(PurchaseProtocol::cashierConfirm(form, cashierToken), Step::CashierConfirm);
    }
    case Step::CashierConfirm: {
        m_cashierAnswer = PurchaseProtocol::readCashierConfirm(body);
        Outgoing result = PurchaseProtocol::orderResult(m_cpOrderId);
        qDebug().noquote() << QStringLiteral("url=") +
                                  LogMask::mask(result.request.url().toString(QUrl::FullyEncoded));
        return send(result, Step::Result);
    }
    case Step::Result:
        if (PurchaseProtocol::isSuccessPage(Reply::text(body)))
            return end(PurchaseOutcome::Succeeded, QStringLiteral("参与成功"));
        // Only a cashier that refused the payment makes this a failure: after one that took
        // the money, or one that could not be read, a page we do not know proves nothing.
        if (m_cashierAnswer == PurchaseProtocol::CashierAnswer::Refused)
            return end(PurchaseOutcome::Refused, kNeteaseFailed);
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    default:
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    }
}

// ---- Yyg ----

YygChain::YygChain(NetworkCookie *store, const QString &account, const QString &userId,
                   const QString &codeId, const QString &totalText, int quantity, bool useBonus)
    : m_store(store), m_quantity(quantity), m_useBonus(useBonus)
{
    const QList<QNetworkCookie> cart =
        PurchaseProtocol::yygCartCookies(account, userId, codeId, totalText, quantity);
    for (const QNetworkCookie &cookie : cart)
        m_store->insertCookie(cookie);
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

Outgoing YygChain::first()
{
    m_expected = Step::YygPaymentPage;
    return PurchaseProtocol::yygPaymentPage();
}

ChainStep YygChain::onReply(Step step, const QByteArray &body)
{
    if (step == Step::YygPaymentPage) {
        m_paymentSent = true;
        return send(PurchaseProtocol::yygPay(m_useBonus, m_quantity, ClientClock::nowSecs()),
                    Step::YygPay);
    }
    if (step != Step::YygPay)
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    // The cart is spent, whatever the platform answered.
    QList<QNetworkCookie> cookies = m_store->getCookies();
    for (QNetworkCookie &cookie : cookies) {
        if (cookie.name().startsWith("_CartData"))
            cookie.setValue(QByteArray());
    }
    m_store->setCookies(cookies);
    const PurchaseProtocol::YygPayReply reply = PurchaseProtocol::readYygPay(body);
    if (!reply.parsed || !reply.hasState)
        return end(PurchaseOutcome::Unknown, kUnknownOutcome);
    return end(reply.state == 0 ? PurchaseOutcome::Succeeded : PurchaseOutcome::Refused,
               PurchaseProtocol::yygStateMessage(reply.state), reply.state);
}
