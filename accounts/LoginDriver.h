#pragma once

#include "accounts/LoginSource.h"

#include <memory>

class NetworkCookie;
class QNetworkAccessManager;

// One platform's sign-in of an account on a manager, without any widget: it sends
// the platform's first request, reads each step's reply through the platform's
// LoginSource and sends the next request itself. What a step ends in otherwise
// (signed in, refused, silent, unreadable) is its owner's to show: the list item
// and the add dialog both sign in through it.
class LoginDriver
{
public:
    LoginDriver(Platform platform, LoginSource::Reader reader);
    ~LoginDriver();

    // The platform's reply routing rows.
    SignInRoutes routes() const;
    // Installs store on manager and sends the first request; logged: its log line is
    // written (the add dialog's first request has none).
    void start(QNetworkAccessManager *manager, NetworkCookie *store, const QString &account,
               const QString &password, qint64 (*stamp)(), bool logged) const;
    // Reads the reply of a step (its cookies are in store). A step that goes on is sent
    // on manager here, the store installed first where the step asks; the step is
    // returned either way.
    LoginStep advance(QNetworkAccessManager *manager, NetworkCookie *store, SignInStep step,
                      const LoginReply &reply, const QString &account) const;

private:
    std::unique_ptr<LoginSource> m_source;
    LoginSource::Reader m_reader;
};
