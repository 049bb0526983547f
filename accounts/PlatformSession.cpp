#include "accounts/PlatformSession.h"

#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/RetiredManagers.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

PlatformSession::PlatformSession(QObject *parent) : QObject(parent)
{
    m_cookies = new NetworkCookie(this);
    m_manager = renewManager(nullptr, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &PlatformSession::finished);
}

PlatformSession::~PlatformSession()
{
    // The manager holds a plain pointer to the store: it goes first.
    delete m_manager;
}

void PlatformSession::setCookieSource(const CookieSource &source)
{
    m_source = source;
    reloadCookies();
}

void PlatformSession::reloadCookies()
{
    m_reloadPending = m_held;
    if (m_source && !m_held)
        m_cookies->setCookies(m_source->getCookies());
}

void PlatformSession::holdReloads(bool hold)
{
    m_held = hold;
    if (!hold && m_reloadPending)
        reloadCookies();
}

QString PlatformSession::secretCookie(const QByteArray &prefix) const
{
    const QString token = lastCookieValue(m_cookies->getCookies(), prefix);
    LogMask::registerSecret(token);
    return token;
}

QNetworkReply *PlatformSession::get(const QNetworkRequest &request)
{
    return m_manager->get(request);
}

QNetworkReply *PlatformSession::post(const QNetworkRequest &request, const QByteArray &body)
{
    return m_manager->post(request, body);
}

void PlatformSession::resetNetwork()
{
    m_manager = renewManager(m_manager, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &PlatformSession::finished);
    emit networkReset();
}

QNetworkAccessManager *PlatformSession::renewManager(QNetworkAccessManager *old,
                                                     QObject *owner) const
{
    if (old) {
        // A reply still running on the old manager must not write into our store.
        release(old);
        Net::retireWhenIdle(old);
    }
    auto *manager = new Net::Manager(Net::BodyKind::Page, owner);
    m_cookies->useOn(manager);
    return manager;
}

void PlatformSession::release(QNetworkAccessManager *manager)
{
    manager->setCookieJar(new QNetworkCookieJar(manager));
}
