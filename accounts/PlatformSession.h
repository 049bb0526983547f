#pragma once

#include "accounts/NetworkCookie.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One platform session of a window's job (the trend tracker, a record tab): a
// cookie store of its own, loaded from the sub-account's store (the source)
// whenever the job asks, and one network manager that uses it. After a
// transport error the manager is renewed; the old one goes once its replies
// are done, and nothing it still delivers reaches the store or the job.
//
// A job that keeps a manager of its own over the same store (the purchaser)
// renews it through renewManager(), and may hold reloads while the platform is
// handing it cookies (CASHIER_TOKEN) that a reload would drop.
class PlatformSession : public QObject
{
    Q_OBJECT

public:
    explicit PlatformSession(QObject *parent = nullptr);
    ~PlatformSession() override;

    // Takes the source and loads the own store from it.
    void setCookieSource(const CookieSource &source);
    // Copies every cookie of the source into the own store; while reloads are held,
    // the copy waits until they are released.
    void reloadCookies();
    void holdReloads(bool hold);
    bool reloadsHeld() const { return m_held; }
    // The value of the own store's last cookie whose name begins with prefix, registered
    // with the log masker: a token the platform's pages carry. Empty when there is none.
    QString secretCookie(const QByteArray &prefix) const;

    QNetworkReply *get(const QNetworkRequest &request);
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body);
    // A fresh manager in place of the own one; networkReset() follows.
    void resetNetwork();
    // A fresh manager over the own store for `owner`, in place of `old` (may be null),
    // which is retired as the own one is.
    QNetworkAccessManager *renewManager(QNetworkAccessManager *old, QObject *owner) const;
    // Cuts `manager` off the own store: it may outlive the session.
    static void release(QNetworkAccessManager *manager);

    NetworkCookie *cookieStore() const { return m_cookies; }
    QNetworkAccessManager *manager() const { return m_manager; }

signals:
    // Every reply of the own manager.
    void finished(QNetworkReply *reply);
    // The own manager was renewed: nothing sent before is delivered now.
    void networkReset();

private:
    NetworkCookie *m_cookies = nullptr;
    CookieSource m_source;
    QNetworkAccessManager *m_manager = nullptr;
    bool m_held = false;
    bool m_reloadPending = false;
};
