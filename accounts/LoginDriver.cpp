#include "accounts/LoginDriver.h"

#include "accounts/NetworkCookie.h"

#include <QDebug>
#include <QNetworkAccessManager>

namespace {

void send(QNetworkAccessManager *manager, const PlatformLogin::LoginStart &request, bool logged)
{
    if (logged && !request.forLog.isEmpty())
        qDebug().noquote() << request.forLog;
    if (request.post)
        manager->post(request.request, request.body);
    else
        manager->get(request.request);
}

} // namespace

LoginDriver::LoginDriver(Platform platform, LoginSource::Reader reader)
    : m_source(LoginSource::of(platform)), m_reader(reader)
{
}

LoginDriver::~LoginDriver() = default;

SignInRoutes LoginDriver::routes() const
{
    return m_source->routes();
}

void LoginDriver::start(QNetworkAccessManager *manager, NetworkCookie *store,
                        const QString &account, const QString &password, qint64 (*stamp)(),
                        bool logged) const
{
    store->useOn(manager);
    send(manager, m_source->start(account, password, stamp), logged);
}

LoginStep LoginDriver::advance(QNetworkAccessManager *manager, NetworkCookie *store,
                               SignInStep step, const LoginReply &reply,
                               const QString &account) const
{
    const LoginStep read = m_source->read(step, reply, account, store, m_reader);
    if (read.kind == LoginStep::Kind::Next) {
        if (read.nextOnStore)
            store->useOn(manager);
        send(manager, read.next, true);
    }
    return read;
}
