#include "launcher/WindowStart.h"

#include "launcher/MainWindow.h"
#include "launcher/core/QuietStart.h"
#include "shell/core/HostRoles.h"

#include <QApplication>

int mirabootShowWindow(int *argc, char **argv, QuietStart *quiet)
{
    QApplication app(*argc, argv);
    // The downloads may use TLS even where the manifest did not.
    HostRoles::applyTlsTrust();
    if (quiet->outcome() == QuietStart::Outcome::StartFailed) {
        MainWindow::reportStartError();
        return 0;
    }
    MainWindow window(quiet->update(), quiet->status());
    window.show();
    return app.exec();
}
