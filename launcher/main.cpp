#include "launcher/MainWindow.h"
#include "shell/core/HostRoles.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    HostRoles::applyTlsTrust();
    MainWindow window;
    window.show();
    return app.exec();
}
