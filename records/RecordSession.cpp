/*
 * Holds the cookie store and network manager for one reader of records and passes the manager's
 * finished signal on as its own. The manager can be replaced while the cookies stay in the store
 * and are put to use on the new one. The store follows its source only when updateCookie() is
 * called, so callers do that before building requests.
 */
#include "records/RecordSession.h"

#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/RetiredManagers.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

RecordSession::RecordSession(QObject *parent) : QObject(parent)
{
    m_cookies = new NetworkCookie(this);
    resetNetwork();
}

RecordSession::~RecordSession()
{
    // The manager holds a plain pointer to the store: it goes first.
    delete m_manager;
}

void RecordSession::setCookieSource(const CookieSource &source)
{
    m_source = source;
    updateCookie();
}

void RecordSession::updateCookie()
{
    if (m_source)
        m_cookies->setCookies(m_source->getCookies());
}

QString RecordSession::neteaseToken() const
{
    const QString token = neteaseSessionToken(m_cookies->getCookies());
    // Registered before the caller gets it, so LogMask knows the token before a URL containing it
    // is logged.
    LogMask::registerSecret(token);
    return token;
}

QNetworkReply *RecordSession::get(const QNetworkRequest &request)
{
    return m_manager->get(request);
}

QNetworkReply *RecordSession::post(const QNetworkRequest &request, const QByteArray &body)
{
    return m_manager->post(request, body);
}

void RecordSession::resetNetwork()
{
    if (m_manager) {
        // A reply still running on the old manager must not write into our store.
        m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
        // Not deleted here, because this can run in a slot called by that manager's own finished
        // signal.
        Net::retireWhenIdle(m_manager);
    }
    m_manager = new Net::Manager(Net::BodyKind::Page, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &RecordSession::finished);
    m_cookies->useOn(m_manager);
}
