// Renders every window there is, filled with sample data, to PNG files, without a display.
//
// usage: mira_screens [output folder] [screen name ...]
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
    if (!ScreenShooter::applyStyleSheet())
        std::fprintf(stderr, "warning: no style sheet in the resources\n");

    QStringList args = app.arguments().mid(1);
    const QString outputPath =
        args.isEmpty() ? QStringLiteral(MIRA_DEFAULT_SCREENS_DIR) : args.takeFirst();
    QDir outputDir(QDir(outputPath).absolutePath());
    if (!outputDir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outputPath));
        return 1;
    }

    // Windows read config.ini and write log.txt in the working directory: give them an empty one
    // so a developer's own settings (an automatic login, say) never reach the pictures.
    QTemporaryDir runDir;
    if (!runDir.isValid() || !QDir::setCurrent(runDir.path())) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }

    return ScreenShooter::shootCatalog(outputDir, args) == 0 ? 0 : 1;
}
