/*
 * Starts the program: it answers command-line information options, prepares process-wide state,
 * shows the login window and runs the event loop. The order in main matters, because logging,
 * style sheet and TLS trust are set up before the login window, whose construction may already use
 * the network. A finished login travels through the loggedIn signal to MainWindow, which takes
 * over from there.
 */
#include "desk/MainWindow.h"
#include "shell/core/CommandLine.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "shell/platform/HeapTuning.h"
#include "shell/platform/LocalEncoding.h"
#include "signin/LoginWindow.h"

#include <QApplication>
#include <QFile>

namespace {

void applyStyleSheet(QApplication &app)
{
    QFile qss(QStringLiteral(":/qss/my"));
    if (!qss.open(QIODevice::ReadOnly))
        return; // no style sheet; start-up goes on
    app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    qss.close();
}

const CommandLine::About kAbout{
    "Miradesk",
    "Miradesk is a desktop assistant for the NetEase and Yyg one-yuan share-lottery\n"
    "platforms. It logs in to the vendor's account service, keeps the user's platform\n"
    "sub-accounts signed in, follows the period on sale of a goods item, charts where\n"
    "the winning positions fell and buys shares by hand or by rules.\n"
    "It keeps its files in the working directory; the menu entry starts it in\n"
    "$XDG_DATA_HOME/Miradesk (~/.local/share/Miradesk).",
    "  config.ini     the remembered login and the settings\n"
    "  hosts.ini      other servers for the vendor and platform roles, a CA to trust\n"
    "  history.ini    the goods watched before\n"
    "  win.ini        the wins already announced\n"
    "  win.wav        the sound played on a win\n"
    "  log.txt        the log, secrets masked; past 10 MB it becomes log.1.txt"};

} // namespace

int main(int argc, char *argv[])
{
    // Before Qt: these need no display.
    if (CommandLine::answerInfoOptions(argc, argv, kAbout))
        return 0;
    // Before any thread or window allocates.
    HeapTuning::apply();
    QApplication app(argc, argv);
    LocalEncoding::ensureUnicodeCapable();
    LogHandler::install();
    applyStyleSheet(app);
    HostRoles::applyTlsTrust();

    // Building the window reads the remembered login and may already send it.
    LoginWindow login;
    // A loggedIn emitted before this connection exists would reach nobody, so it is made before
    // exec starts delivering events. Using app as the context object ties the connection to the
    // application's lifetime.
    QObject::connect(&login, &LoginWindow::loggedIn, &app,
                     [](const LoginHandOver &handOver) { MainWindow::openFromLogin(handOver); });
    login.show();

    // The login window is a local of main, so it stays alive, shown or hidden, until exec returns.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
