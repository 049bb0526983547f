#include "accounts/AccountSession.h"

#include "accounts/ListItemProtocol.h"
#include "accounts/LoginDriver.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/core/RetiredManagers.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWeakPointer>

#include <utility>

namespace {

// Cut, broken or refused connections and server errors pass; the 2xx codes are the
// server's answer about the request itself (not found, access denied, authentication),
// which the same request would get again.
bool failedInTransport(QNetworkReply::NetworkError error)
{
    // Both ends of the content range count: ContentNotFoundError (203) lies between 201 and 299
    // and gives false, while ConnectionRefusedError (1) and ServiceUnavailableError (403) lie
    // outside it and give true.
    return error != QNetworkReply::NoError && !(error >= QNetworkReply::ContentAccessDenied &&
                                                error <= QNetworkReply::UnknownContentError);
}

} // namespace

AccountSession::AccountSession(int upkeepIntervalMs, ManagerFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
    // signInFailed carries a Failure, and a queued connection can deliver it only as a registered
    // metatype.
    qRegisterMetaType<AccountSession::Failure>();
    m_upkeepTimer = new QTimer(this);
    m_upkeepTimer->setInterval(upkeepIntervalMs);
    m_upkeepTimer->setSingleShot(false);
    // Connected but not started here: the timer first runs once an avatar reply has arrived.
    connect(m_upkeepTimer, &QTimer::timeout, this, &AccountSession::updateCookie);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &AccountSession::platformLogin);
    // Both manager pointers are still null, so this first call retires nothing and just builds the
    // managers and the store.
    resetNetwork();
}

AccountSession::~AccountSession()
{
    // The managers hold plain pointers to the stores: they go first.
    const QList<Retired> retired = std::exchange(m_retired, {});
    // m_retired is already empty, so the destroyed handlers set up in retire() find nothing to
    // remove while the managers go.
    delete m_manager;
    delete m_checkManager;
    for (const Retired &old : retired)
        delete old.manager.data();

    // The stores are children of the session, so ~QObject would delete one under a window's shared
    // pointer unless it is gone or detached by then. A store can be listed twice, since both
    // managers replaced by one reset share it.
    QList<QSharedPointer<NetworkCookie>> stores{m_cookieStore};
    for (const Retired &old : retired)
        stores << old.store;
    // Drops the member's own reference, which would otherwise make the current store look held by
    // a window.
    m_cookieStore.reset();
    for (QSharedPointer<NetworkCookie> &store : stores) {
        const QWeakPointer<NetworkCookie> watch = store;
        store.reset(); // nobody else holds it: it dies here, still the session's child
        if (const QSharedPointer<NetworkCookie> held = watch.toStrongRef())
            held->setParent(nullptr); // a window still reads it: it must outlive the session
    }
}

QNetworkAccessManager *AccountSession::makeManager()
{
    // Calling an empty std::function throws, hence the test; a factory that returns null also
    // falls back to the plain manager.
    QNetworkAccessManager *manager = m_factory ? m_factory(this) : nullptr;
    if (!manager)
        manager = new Net::Manager(Net::BodyKind::Page, this);
    manager->setParent(this);
    return manager;
}

void AccountSession::retire(QNetworkAccessManager *manager)
{
    if (!manager)
        return;
    // This copy of m_cookieStore keeps the old store alive for replies still running after
    // resetNetwork() has replaced the member.
    Retired retired{manager, m_cookieStore};
    Net::retireWhenIdle(manager);
    m_retired.append(retired);
    // Once the manager is gone its store is only the windows' business.
    connect(manager, &QObject::destroyed, this, [this](QObject *gone) {
        // Runs backwards because removeAt() shifts the later entries down. Qt clears QPointers
        // before it emits destroyed, so isNull() already finds the entry.
        for (int i = m_retired.size() - 1; i >= 0; --i)
            if (m_retired.at(i).manager.isNull() || m_retired.at(i).manager == gone)
                m_retired.removeAt(i);
    });
}

void AccountSession::resetNetwork()
{
    // Retiring comes first: it records the current store beside each old manager, and the lines
    // below overwrite all three members.
    retire(m_manager);
    retire(m_checkManager);
    m_manager = makeManager();
    connect(m_manager, &QNetworkAccessManager::finished, this, &AccountSession::replyFinished);
    m_checkManager = makeManager();
    connect(m_checkManager, &QNetworkAccessManager::finished, this,
            &AccountSession::checkReplyFinished);

    // The new store has no cookies and is on neither manager yet; platformLogin() installs it.
    m_cookieStore.reset(new NetworkCookie(this));
    m_cookieStore->setObjectName(m_subAccount.account);
}

int AccountSession::retiredManagerCount() const
{
    int count = 0;
    for (const Retired &retired : m_retired)
        if (!retired.manager.isNull())
            ++count;
    return count;
}

int AccountSession::retryDelayMs(int retry)
{
    const int firstMs = 5000;
    const int mostMs = 5 * 60 * 1000;
    if (retry < 1)
        return firstMs;
    if (retry > 8) // 5 s × 2^7 is past the cap already
        return mostMs;
    // Retry 1 shifts by 0 and gives 5000, retry 4 gives 40000, and retry 7 would give 320000 but
    // is cut to 300000. The checks above keep the shift from being negative or overflowing an int.
    return qMin(firstMs << (retry - 1), mostMs);
}

void AccountSession::setRetryWait(std::function<int(int delayMs)> wait)
{
    m_retryWait = std::move(wait);
}

bool AccountSession::isRetryPending() const
{
    return m_retryTimer->isActive();
}

void AccountSession::scheduleRetry()
{
    // Incremented before use, so the first retry asks for n = 1. Only an avatar reply sets the
    // count back to 0, so a chain that is cut halfway each time still lengthens the wait.
    const int delayMs = retryDelayMs(++m_retriesInARow);
    qDebug().noquote() << QStringLiteral("sign-in retry in %1 ms").arg(delayMs);
    // m_retryWait changes only the real wait; the log line and the signal carry the computed
    // delay.
    m_retryTimer->start(m_retryWait ? m_retryWait(delayMs) : delayMs);
    emit signInRetryScheduled(delayMs);
}

void AccountSession::start(const SubAccount &record)
{
    adopt(record);
    // Must follow adopt(), which overwrites the whole record.
    m_subAccount.vendorUid = 0;
    platformLogin();
}

void AccountSession::adopt(const SubAccount &record)
{
    m_subAccount = record;
    LogMask::registerSecret(record.password);
    m_cookieStore->setObjectName(record.account);
    setObjectName(record.nickname);
    const std::optional<Platform> platform = record.platform();
    m_login = platform ? std::make_unique<LoginDriver>(*platform, LoginSource::Reader::ListItem)
                       : nullptr;
}

void AccountSession::platformLogin()
{
    // This attempt replaces a retry still waiting; if it is cut too, another follows.
    m_retryTimer->stop();
    m_cookieStore->useOn(m_checkManager);
    if (!m_login)
        return;
    m_login->start(m_manager, m_cookieStore.data(), m_subAccount.account, m_subAccount.password,
                   &RandomCache::seededNumber, true);
}

// On each tick a Yyg account runs the whole sign-in chain again; for a Netease account
// loginRenewsCookies is false and the tick does nothing.
void AccountSession::updateCookie()
{
    const std::optional<Platform> platform = m_subAccount.platform();
    if (platform && platformInfo(*platform).loginRenewsCookies)
        platformLogin();
}

void AccountSession::setUpkeepInterval(int ms)
{
    m_upkeepTimer->setInterval(ms);
}

int AccountSession::upkeepInterval() const
{
    return m_upkeepTimer->interval();
}

bool AccountSession::isUpkeepRunning() const
{
    return m_upkeepTimer->isActive();
}

void AccountSession::requestDeletion(const QString &token)
{
    LogMask::registerSecret(token);
    qDebug().noquote() << ListItemProtocol::deleteAccountBodyForLog(m_subAccount.account,
                                                                    m_subAccount.type);
    // Sent through m_manager, so the answer reaches replyFinished(), where its URL marks it as a
    // deletion.
    m_manager->post(
        Http::desktopRequest(ListItemProtocol::deleteAccountUrl()),
        ListItemProtocol::deleteAccountBody(m_subAccount.account, m_subAccount.type, token));
}

void AccountSession::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    qDebug().noquote() << QStringLiteral("url:") + LogMask::urlForLog(reply->url());
    const QString redirect =
        reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();

    using Kind = ListItemProtocol::ReplyKind;
    const QString url = reply->url().toString();
    const Kind kind = m_login
                          ? ListItemProtocol::route(m_login->routes(), url, m_subAccount.avatarUrl)
                          : ListItemProtocol::route(url, m_subAccount.avatarUrl);
    if (reply->error() != QNetworkReply::NoError) {
        resetNetwork();
        // Every step of a sign-in, up to the avatar that completes it, starts it again;
        // a deletion is the user's to ask for again.
        if (kind != Kind::DeleteAccount && kind != Kind::Other && failedInTransport(reply->error()))
            scheduleRetry();
        return;
    }

    const QByteArray body = reply->readAll();
    switch (kind) {
    case Kind::FirstStep:
    case Kind::Profile:
        onLoginStep(kind == Kind::FirstStep ? SignInStep::First : SignInStep::Profile,
                    {body, redirect, reply->errorString(), int(reply->error())});
        break;
    case Kind::Avatar:
        m_retriesInARow = 0;
        m_upkeepTimer->start();
        emit avatarLoaded(body);
        break;
    case Kind::DeleteAccount:
        qDebug().noquote() << Reply::forLog(body);
        emit deleted();
        break;
    case Kind::Other:
        break;
    }
}

void AccountSession::onLoginStep(SignInStep signInStep, const LoginReply &reply)
{
    if (!m_login)
        return;
    // A step that goes on is sent by the driver.
    const LoginStep step =
        m_login->advance(m_manager, m_cookieStore.data(), signInStep, reply, m_subAccount.account);
    if (step.profile) {
        m_subAccount.nickname = step.profile->nickname;
        m_subAccount.avatarUrl = step.profile->avatarUrl;
        m_subAccount.uid = step.profile->uid;
        if (step.profile->userWeb)
            m_subAccount.userWeb = *step.profile->userWeb;
    }
    switch (step.kind) {
    case LoginStep::Kind::SignedIn:
        emit profileRead(m_subAccount.nickname, step.detail);
        requestAvatar();
        break;
    case LoginStep::Kind::Refused:
        emit signInFailed(step.challenge ? Failure::Profile : Failure::Passport, step.hint);
        break;
    case LoginStep::Kind::Unreadable:
        // A reply cut short says nothing of the credentials: as a cut connection, try again.
        scheduleRetry();
        break;
    case LoginStep::Kind::Next:
    case LoginStep::Kind::Silent: // a refusal the row does not show
    case LoginStep::Kind::Ignored:
        break;
    }
}

void AccountSession::requestAvatar()
{
    // The address comes from the platform's page: the manager fetches it only over the web.
    QNetworkRequest request(Http::toUrl(m_subAccount.avatarUrl));
    // The plain managers from makeManager() are set up for pages, so this one request is marked as
    // a picture.
    Net::setBodyKind(request, Net::BodyKind::Picture);
    m_manager->get(request);
}
