#include "shell/core/RetiredManagers.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace Net {
namespace {

int g_waiting = 0;

int runningReplies(const QNetworkAccessManager *manager)
{
    int running = 0;
    for (const QNetworkReply *reply :
         manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly))
        if (reply->isRunning())
            ++running;
    return running;
}

} // namespace

void retireWhenIdle(QNetworkAccessManager *manager, int giveUpMs)
{
    if (!manager)
        return;
    // Nobody listens any more: the owner dropped it for a fresh one. Only the signals an
    // owner listens to are cut: each reply tells the manager it finished through a link of
    // Qt's own, and the manager's finished() is what lets it go below.
    QObject::disconnect(manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    QObject::disconnect(manager, &QNetworkAccessManager::authenticationRequired, nullptr, nullptr);
    QObject::disconnect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, nullptr,
                        nullptr);
#if QT_CONFIG(ssl)
    QObject::disconnect(manager, &QNetworkAccessManager::encrypted, nullptr, nullptr);
    QObject::disconnect(manager, &QNetworkAccessManager::sslErrors, nullptr, nullptr);
#endif
    // The application owns it now: one still waiting (or not yet deleted) when the
    // program ends goes with the application instead of outliving it.
    manager->setParent(QCoreApplication::instance());
    if (runningReplies(manager) == 0) {
        manager->deleteLater();
        return;
    }
    ++g_waiting;
    QPointer<QNetworkAccessManager> guard(manager);
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, [guard]() {
        if (!guard || runningReplies(guard) > 0)
            return;
        --g_waiting;
        QObject::disconnect(guard, &QNetworkAccessManager::finished, nullptr, nullptr);
        guard->deleteLater();
    });
    // A reply that hangs must not keep the manager and its thread for good.
    QTimer::singleShot(giveUpMs, manager, [guard]() {
        if (!guard)
            return;
        const auto running =
            guard->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
        for (QNetworkReply *reply : running)
            if (reply->isRunning())
                reply->abort();
    });
}

int retiredManagersWaiting()
{
    return g_waiting;
}

} // namespace Net
