// Renders Miraboot's window to PNG. It is a program of its own because the
// launcher's window and Miradesk's main window share a class name and are
// never linked into one program.
//
// usage: miraboot_screens [output folder]
#include "ScreenCatalog.h"
#include "ScreenFonts.h"
#include "ScreenShooter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScreenFonts::install();

    const QStringList args = app.arguments().mid(1);
    const QDir outputDir(
        QDir(args.value(0, QStringLiteral(MIRA_DEFAULT_SCREENS_DIR))).absolutePath());
    if (!outputDir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outputDir.path()));
        return 1;
    }
    QTemporaryDir runDir;
    if (!runDir.isValid() || !QDir::setCurrent(runDir.path()))
        return 1;

    return ScreenShooter::shootCatalog(outputDir) == 0 ? 0 : 1;
}
