#include "shell/core/RetiredManagers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace Net {
namespace {

int g_waiting = 0;
constexpr int kGiveUpMs = 60000;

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

void retireWhenIdle(QNetworkAccessManager *manager)
{
    if (!manager)
        return;
    // Nobody listens any more: the owner dropped it for a fresh one.
    QObject::disconnect(manager, nullptr, nullptr, nullptr);
    manager->setParent(nullptr);
    const auto replies =
        manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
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
    QTimer::singleShot(kGiveUpMs, manager, [guard]() {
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
