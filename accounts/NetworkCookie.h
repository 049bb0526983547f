#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSharedPointer>

class QNetworkAccessManager;

// The in-memory cookie store of one platform session. Sessions are never
// written to disk: every start logs every sub-account in again.
class NetworkCookie : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit NetworkCookie(QObject *parent = nullptr);
    ~NetworkCookie() override;

    // Every cookie of the store, with the attributes the platform set.
    QList<QNetworkCookie> getCookies() const;
    // Replaces every cookie of the store; an empty list empties it.
    void setCookies(const QList<QNetworkCookie> &cookies);

    // Makes the manager send and store cookies through this store without
    // handing it the store: QNetworkAccessManager::setCookieJar reparents a jar
    // to the manager (and deletes it with the manager, or when another jar
    // replaces it), so the store's own parent is put back at once. The caller
    // keeps the store alive for as long as the manager may use it.
    void useOn(QNetworkAccessManager *manager);
};

// How windows hold a list item's store as their cookie source. The item and
// every holder share ownership, so a dashboard tab opened for an account may
// keep reading it after the account's item was removed; the store goes when
// the last holder lets go. Holders read it only (setCookies of their own store
// from getCookies of the source) and never install it on a manager of theirs.
using CookieSource = QSharedPointer<const NetworkCookie>;

// Session cookie values must never reach the log: once a platform set them
// they are registered with the log masker, in place of the store's earlier
// values, until the store goes. Values under eight characters are flags ("1",
// "false"), not session material, and would blank ordinary words.
void protectCookieValues(const NetworkCookie *store);

// The value of the last cookie, in the store's order, whose name begins with
// `prefix`; empty when there is none.
QString lastCookieValue(const QList<QNetworkCookie> &cookies, const QByteArray &prefix);
