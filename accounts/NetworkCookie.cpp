#include "accounts/NetworkCookie.h"

#include "shell/core/LogMask.h"

#include <QDebug>
#include <QNetworkAccessManager>

NetworkCookie::NetworkCookie(QObject *parent) : QNetworkCookieJar(parent) {}

NetworkCookie::~NetworkCookie()
{
    // The store's address is the key protectCookieValues() registered the values under, so they
    // must go before the address can be reused.
    LogMask::forgetSecrets(this);
    const QString parentName = parent() ? parent()->objectName() : QString();
    qDebug().noquote() << QStringLiteral("NetworkCookie::~NetworkCookie() ") + objectName() +
                              QStringLiteral(" parent:") + parentName;
}

QList<QNetworkCookie> NetworkCookie::getCookies() const
{
    return allCookies();
}

void NetworkCookie::setCookies(const QList<QNetworkCookie> &cookies)
{
    setAllCookies(cookies);
}

void NetworkCookie::useOn(QNetworkAccessManager *manager)
{
    // Read before setCookieJar(), which changes the parent. It may be null.
    QObject *owner = parent();
    manager->setCookieJar(this);
    setParent(owner);
}

void protectCookieValues(const NetworkCookie *store)
{
    const int kMinimumSecretLength = 8;
    QStringList values;
    for (const QNetworkCookie &cookie : store->getCookies()) {
        const QString value = QString::fromUtf8(cookie.value());
        // A value of 7 characters is skipped, one of 8 is registered.
        if (value.size() >= kMinimumSecretLength)
            values << value;
    }
    LogMask::setOwnedSecrets(store, values);
}

QString lastCookieValue(const QList<QNetworkCookie> &cookies, const QByteArray &prefix)
{
    QString value;
    for (const QNetworkCookie &cookie : cookies) {
        // There is no early exit: OTOKEN_A=x followed by OTOKEN_B=y gives y, and a later match
        // with an empty value gives an empty result.
        if (cookie.name().startsWith(prefix))
            value = QString::fromUtf8(cookie.value());
    }
    return value;
}
