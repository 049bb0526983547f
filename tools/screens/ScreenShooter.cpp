/*
 * Turns catalog entries into PNG files. shootCatalog picks the screens and hands each to shoot,
 * which builds the widget, shows it, lets events run, grabs it and saves the picture. A failed
 * screen is reported and counted, and the run goes on to the next. A QApplication must exist
 * before a screen is shot.
 */
#include "ScreenShooter.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace ScreenShooter {

bool applyStyleSheet()
{
    QFile file(QStringLiteral(":/qss/my"));
    // On failure the application keeps the style sheet it had.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

QString shoot(const Screen &screen, const QDir &outputDir, QString *error)
{
    // Owns the widget, so it is deleted on each way out of this function.
    std::unique_ptr<QWidget> widget(screen.build());
    if (!widget) {
        *error = QStringLiteral("no widget");
        return QString();
    }
    // Some factories, such as those of the trend tabs, have already shown their widget.
    if (!widget->isVisible())
        widget->show();
    // Let layouts, style sheets and pending paints settle before grabbing.
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap shot = widget->grab();
    const QString path = outputDir.filePath(screen.name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(path, "PNG")) {
        *error = QStringLiteral("cannot write ") + path;
        return QString();
    }
    return path;
}

int shootCatalog(const QDir &outputDir, const QStringList &names)
{
    int failures = 0;
    for (const Screen &screen : screenCatalog()) {
        // An empty list means no filter. A name that matches no screen selects nothing and does
        // not count as a failure.
        if (!names.isEmpty() && !names.contains(screen.name))
            continue;
        QString error;
        const QString path = shoot(screen, outputDir, &error);
        // An empty path is shoot's only sign of failure; the reason is then in error.
        if (path.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(screen.name), qPrintable(error));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
        }
    }
    return failures;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace ScreenShooter
