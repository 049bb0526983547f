#include "launcher/MainWindow.h"
#include "launcher/core/QuietStart.h"
#include "shell/core/CommandLine.h"
#include "shell/core/HostRoles.h"

#include <QApplication>

#include <memory>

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
    // Most starts find the installation current: that needs no window, so the
    // update starts without one and a QApplication is made only if the user must
    // see something. The update outlives the first application.
    std::unique_ptr<QuietStart> quiet;
    QStringList pluginFolders;
    {
        QCoreApplication core(argc, argv);
        pluginFolders = QuietStart::hidePluginFolders();
        quiet = std::make_unique<QuietStart>();
        const QString manifest =
            HostRoles::url(HostRole::VendorUpdateHost, QStringLiteral("/update.xml"));
        if (quiet->run(manifest) == QuietStart::Outcome::MainProgramStarted)
            return 0;
    }
    QCoreApplication::setLibraryPaths(pluginFolders);
    QApplication app(argc, argv);
    HostRoles::applyTlsTrust();
    if (quiet->outcome() == QuietStart::Outcome::StartFailed) {
        MainWindow::reportStartError();
        return 0;
    }
    MainWindow window(quiet->update(), quiet->status());
    window.show();
    return app.exec();
}
