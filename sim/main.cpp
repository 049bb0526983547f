// Mirasim: the simulated vendor services and platform sites Miradesk talks to.
#include "app.h"
#include "core/log.h"

#include <QCoreApplication>

#include <csignal>
#include <exception>
#include <pthread.h>

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are taken by sigwait() in the main thread; every thread started
    // later inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirasim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRA_VERSION));
    const sim::Options options = sim::parseOptions(app);
    sim::setVerbose(options.verbose);
    try {
        return sim::runMirasim(options);
    } catch (const std::exception &e) {
        sim::logLine(std::string("Mirasim cannot run: ") + e.what());
        return 1;
    }
}
