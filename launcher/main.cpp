#include "launcher/WindowStart.h"
#include "launcher/core/QuietStart.h"
#include "shell/core/CommandLine.h"
#include "shell/core/FileTrust.h"
#include "shell/core/HostRoles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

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

using ShowWindow = decltype(&mirabootShowWindow);

// The window's module, beside the launcher or in its installed folder; null when it
// is missing or another user could have replaced it (it runs as this program).
ShowWindow windowModule()
{
#ifdef MIRABOOT_WINDOW_LINKED
    return &mirabootShowWindow;
#else
    const QDir launcherFolder(QCoreApplication::applicationDirPath());
    QString path = launcherFolder.filePath(QStringLiteral(MIRABOOT_WINDOW_MODULE));
    if (!QFileInfo::exists(path))
        path = QDir::cleanPath(launcherFolder.filePath(
            QStringLiteral(MIRABOOT_WINDOW_MODULE_INSTALLED "/" MIRABOOT_WINDOW_MODULE)));
    const QString untrusted = FileTrust::problem(path);
    if (!untrusted.isEmpty()) {
        qDebug().noquote() << "window module refused:" << untrusted;
        return nullptr;
    }
    QLibrary module(path);
    const auto show = reinterpret_cast<ShowWindow>(module.resolve("mirabootShowWindow"));
    if (!show)
        qDebug().noquote() << "no window:" << module.errorString();
    return show;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Before Qt: these need no display.
    if (CommandLine::answerInfoOptions(argc, argv, kAbout))
        return 0;
    // Most starts find the installation current: that needs no window, so the
    // update starts without one, and the window's module and its QApplication come
    // only if the user must see something. The update outlives this application.
    std::unique_ptr<QuietStart> quiet;
    ShowWindow show = nullptr;
    {
        QCoreApplication core(argc, argv);
        QuietStart::hidePluginFolders();
        quiet = std::make_unique<QuietStart>();
        const QString manifest =
            HostRoles::url(HostRole::VendorUpdateHost, QStringLiteral("/update.xml"));
        if (quiet->run(manifest) == QuietStart::Outcome::MainProgramStarted)
            return 0;
        show = windowModule();
        if (!show) {
            quiet->runToEnd();
            return 0;
        }
    }
    QuietStart::restorePluginFolders();
    return show(&argc, argv, quiet.get());
}
