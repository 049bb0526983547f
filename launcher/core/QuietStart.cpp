#include "launcher/core/QuietStart.h"

#include "launcher/core/AutoUpdate.h"
#include "launcher/core/LaunchStatus.h"
#include "launcher/core/MainProgram.h"
#include "shell/core/HostRoles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

QuietStart::QuietStart(QObject *parent)
    : QObject(parent), m_update(new AutoUpdate(this)), m_status(new LaunchStatus(m_update, this))
{
    m_update->setHoldDownloads(true);
    connect(m_update, &AutoUpdate::downloadsHeld, this, [this] { finish(Outcome::WindowNeeded); });
    connect(m_status, &LaunchStatus::updateEnded, this, &QuietStart::startMainProgram);
}

namespace {
QStringList &hiddenPluginFolders()
{
    static QStringList folders;
    return folders;
}
} // namespace

void QuietStart::hidePluginFolders()
{
    hiddenPluginFolders() = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths(QStringList());
}

void QuietStart::restorePluginFolders()
{
    QCoreApplication::setLibraryPaths(hiddenPluginFolders());
}

QuietStart::Outcome QuietStart::run(const QString &manifestUrl, int windowDelay)
{
    // TLS needs the trust set up first; reading the system's authorities and loading
    // the TLS library are wasted on a plain HTTP server (redirects are not followed).
    if (QUrl(manifestUrl).scheme() != QLatin1String("http"))
        HostRoles::applyTlsTrust();
    QTimer slow;
    slow.setSingleShot(true);
    connect(&slow, &QTimer::timeout, this, [this] {
        if (m_update->holdFetch())
            finish(Outcome::WindowNeeded);
    });
    slow.start(windowDelay);
    m_update->StartUpdate(manifestUrl);
    return runLoop();
}

QuietStart::Outcome QuietStart::runToEnd()
{
    if (m_outcome != Outcome::WindowNeeded)
        return m_outcome;
    m_outcome = Outcome::Running;
    HostRoles::applyTlsTrust();
    m_update->resume();
    return runLoop();
}

QuietStart::Outcome QuietStart::runLoop()
{
    QEventLoop loop;
    m_loop = &loop;
    if (m_outcome == Outcome::Running)
        loop.exec();
    m_loop = nullptr;
    // What the update let go of is deleted while this event loop's application exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_outcome;
}

void QuietStart::finish(Outcome outcome)
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    if (m_loop)
        m_loop->quit();
}

void QuietStart::startMainProgram()
{
    // Once the window has taken over, it starts the main program.
    if (m_outcome != Outcome::Running)
        return;
    const MainProgram::Start started =
        MainProgram::start(QStringLiteral("Miradesk.exe"), m_update->base());
    finish(started == MainProgram::Start::Failed ? Outcome::StartFailed
                                                 : Outcome::MainProgramStarted);
}
