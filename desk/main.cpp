#include "desk/MainWindow.h"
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

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread or window allocates.
    HeapTuning::apply();
    QApplication app(argc, argv);
    LocalEncoding::ensureUnicodeCapable();
    LogHandler::install();
    applyStyleSheet(app);
    HostRoles::applyTlsTrust();

    // Building the window reads the remembered login and may already send it.
    LoginWindow login;
    QObject::connect(&login, &LoginWindow::loggedIn, &app,
                     [](const LoginHandOver &handOver) { MainWindow::openFromLogin(handOver); });
    login.show();

    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
