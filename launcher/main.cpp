#include "launcher/MainWindow.h"
#include "shell/core/CommandLine.h"
#include "shell/core/HostRoles.h"

#include <QApplication>

namespace {

const CommandLine::About kAbout{
    "Miraboot",
    "Miraboot starts Miradesk. It first brings the installation in its working\n"
    "directory up to date from the update server (the VendorUpdateHost role of\n"
    "hosts.ini): it fetches the update manifest and its minisign signature, checks\n"
    "the signature against update.pub, downloads every file whose MD5 differs, then\n"
    "starts the installation's Miradesk, detached, and quits.",
    "  update.pub         the public key the installation trusts\n"
    "  update.timestamp   the signed time of the last manifest accepted\n"
    "  hosts.ini          the update server and a CA to trust\n"
    "  download/          the last manifest and the files being fetched"};

} // namespace

int main(int argc, char *argv[])
{
    // Before Qt: these need no display.
    if (CommandLine::answerInfoOptions(argc, argv, kAbout))
        return 0;
    QApplication app(argc, argv);
    HostRoles::applyTlsTrust();
    MainWindow window;
    window.show();
    return app.exec();
}
