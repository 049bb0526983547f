#pragma once

#include "accounts/NetworkCookie.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The platform session a record tab works on: a cookie store of its own,
// reloaded from the sub-account's store (the source) before each query and
// each reply, and one network manager that uses it. After a transport error
// the manager is replaced; the old one goes once its replies are done.
class RecordSession : public QObject
{
    Q_OBJECT

public:
    explicit RecordSession(QObject *parent = nullptr);
    ~RecordSession() override;

    void setCookieSource(const CookieSource &source);
    // Copies every cookie of the source into the own store.
    void updateCookie();
    // The NetEase session token of the own store (registered with the log masker).
    QString neteaseToken() const;

    QNetworkReply *get(const QNetworkRequest &request);
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body);
    void resetNetwork();

    NetworkCookie *cookieStore() const { return m_cookies; }
    QNetworkAccessManager *manager() const { return m_manager; }

signals:
    void finished(QNetworkReply *reply);

private:
    NetworkCookie *m_cookies = nullptr;
    CookieSource m_source;
    QNetworkAccessManager *m_manager = nullptr;
};
