#include "trend/Purchaser.h"

#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "shell/core/ClientClock.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "trend/TrendTracker.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// A redirect chain longer than this is going nowhere.
const int kMaxRedirects = 5;
const QString kTransportFailed = QStringLiteral("购买失败，网络连接出现问题");

} // namespace

Purchaser::Purchaser(TrendTracker *tracker, QObject *parent) : QObject(parent), m_tracker(tracker)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kReplyTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &Purchaser::onTimeout);
    resetNetwork();
    // When the tracker renews its manager after a transport error, this one is renewed too.
    connect(tracker, &TrendTracker::networkReset, this, &Purchaser::resetNetwork);
    connect(tracker, &QObject::destroyed, this, &Purchaser::onTrackerGone);
    // A purchaser that goes mid-purchase frees the session's cookies. Told through a
    // connection, which Qt drops when the tracker goes first (siblings are deleted in
    // creation order), never from a destructor that would reach a deleted tracker.
    PlatformSession *session = tracker->session();
    connect(this, &QObject::destroyed, session, [session] { session->holdReloads(false); });
}

void Purchaser::resetNetwork()
{
    if (m_chain && m_manager)
        return;
    // Replies come straight here: no window stands between a purchase and its answers.
    m_manager = m_tracker->session()->renewManager(m_manager, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &Purchaser::replyBuyFinished);
}

void Purchaser::onTrackerGone()
{
    m_timeout.stop();
    m_chain.reset();
    if (m_pending)
        m_pending->abort();
    PlatformSession::release(m_manager);
}

bool Purchaser::startBuy(int quantity, const PurchaseTrigger &trigger)
{
    // Nothing to buy until a watch reply of this goods and watch shows a period on sale.
    if (m_chain || !m_tracker->canBuy())
        return false;
    m_trigger = trigger;
    m_trigger.quantity = quantity;
    m_trigger.atMs = ClientClock::nowMs();
    m_firstRequestMs = 0;
    m_outcomeMs = 0;
    if (m_trigger.sold < 0)
        m_trigger.sold = m_tracker->display().progressValue;
    if (quantity < 1) {
        emit notice(QStringLiteral("购买数量不能小于1"));
        return false;
    }
    const std::optional<Platform> platform = m_tracker->platform();
    if (!platform)
        return false;
    PurchaseOrder order;
    order.goodsId = m_tracker->goodsId();
    order.period = m_tracker->currentPeriod();
    order.codeId = m_tracker->codeId();
    order.totalText = m_tracker->totalText();
    order.account = m_tracker->account();
    order.userId = m_tracker->userIdText();
    order.quantity = quantity;
    order.useBonus = m_useBonus;
    order.balance = m_tracker->balance();
    order.bonus = m_tracker->bonus();
    ChainStart start = PurchaseChain::start(*platform, *m_tracker->session(), order);
    if (!start.chain) {
        emit notice(start.refusal);
        return false;
    }
    begin(std::move(start.chain));
    return true;
}

void Purchaser::begin(std::unique_ptr<PurchaseChain> chain)
{
    m_chain = std::move(chain);
    m_redirects = 0;
    // The chain keeps the cookies it is given (CASHIER_TOKEN) until the purchase ends.
    m_tracker->session()->holdReloads(true);
    const PurchaseProtocol::Outgoing first = m_chain->first();
    if (m_chain->logsFirstUrl())
        qDebug().noquote() << LogMask::urlForLog(first.request.url());
    m_firstRequestMs = ClientClock::nowMs();
    emit started();
    send(first);
}

void Purchaser::send(const PurchaseProtocol::Outgoing &out)
{
    m_pending = out.post ? m_manager->post(out.request, out.body) : m_manager->get(out.request);
    m_timeout.start();
}

void Purchaser::replyBuyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply of an ended purchase (timed out, aborted) has no one to go to.
    if (!m_chain || reply != m_pending)
        return;
    m_pending = nullptr;
    m_timeout.stop();
    // Whatever the platform set (CASHIER_TOKEN) stays out of the log.
    protectCookieValues(m_tracker->cookieStore());

    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("Purchaser: network error %1 on %2")
                                  .arg(int(reply->error()))
                                  .arg(LogMask::urlForLog(reply->url()));
        const bool paid = m_chain->paymentSent();
        finish(paid ? PurchaseOutcome::Unknown : PurchaseOutcome::TransportFailed,
               paid ? kUnknownOutcome : kTransportFailed, 0, RenewNetwork::Yes);
        return;
    }

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        if (++m_redirects > kMaxRedirects) {
            finish(PurchaseOutcome::Unknown, kUnknownOutcome);
            return;
        }
        // Only to the platform's own hosts: a file: or foreign target ends the purchase.
        const std::optional<Platform> platform = m_tracker->platform();
        const Net::Redirect redirect =
            Net::followRedirect(reply, platform ? HostRoles::ofParty(platformInfo(*platform).party)
                                                : QList<HostRole>());
        if (!redirect.allowed()) {
            finish(PurchaseOutcome::Unknown, kUnknownOutcome);
            return;
        }
        PurchaseProtocol::Outgoing follow;
        follow.request = redirect.next;
        send(follow);
        return;
    }
    m_redirects = 0;

    // A login page, or any page the chain does not wait for now.
    if (!m_chain->expects(reply->url().toString())) {
        qDebug().noquote() << QStringLiteral("Purchaser: unexpected answer from %1")
                                  .arg(LogMask::urlForLog(reply->url()));
        finish(PurchaseOutcome::Unknown, kUnknownOutcome);
        return;
    }
    const ChainStep next = m_chain->onReply(reply->readAll());
    if (next.finished)
        finish(next.outcome.kind, next.outcome.message, next.outcome.state);
    else
        send(next.next);
}

QString PurchaseTimes::latencyLine() const
{
    if (triggeredMs == 0 || firstRequestMs == 0 || outcomeMs == 0)
        return QString();
    return QStringLiteral("耗时：触发→首个请求 %1 ms，首个请求→结果 %2 ms")
        .arg(firstRequestMs - triggeredMs)
        .arg(outcomeMs - firstRequestMs);
}

void Purchaser::onTimeout()
{
    QNetworkReply *late = m_pending;
    m_pending = nullptr;
    finish(PurchaseOutcome::Unknown, kUnknownOutcome);
    if (late)
        late->abort();
}

void Purchaser::finish(PurchaseOutcome::Kind kind, const QString &message, int state,
                       RenewNetwork renew)
{
    m_outcomeMs = ClientClock::nowMs();
    m_timeout.stop();
    m_chain.reset();
    m_tracker->session()->holdReloads(false);
    // After a broken connection the managers are renewed first: the balance asked below
    // must come back to the tracker, which a retired manager no longer reaches.
    if (renew == RenewNetwork::Yes)
        m_tracker->resetNetwork();
    PurchaseOutcome outcome;
    outcome.kind = kind;
    outcome.message = message;
    outcome.state = state;
    qDebug().noquote() << QStringLiteral("Purchaser: outcome %1 %2").arg(int(kind)).arg(message);
    emit notice(message);
    emit finished(outcome);
    m_tracker->queryBalance();
}
