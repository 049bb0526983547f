#pragma once

#include "ScreenCatalog.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

// Builds a screen, lets it lay itself out offscreen and saves what it shows as a PNG.
namespace ScreenShooter {

// The written file's path, or an empty string with the reason in error.
QString shoot(const Screen &screen, const QDir &outputDir, QString *error);

// Reads ":/qss/my" and applies it to the application, as the program does at start.
bool applyStyleSheet();

// Shoots every screen of the catalog (those named, when names are given), printing each file
// written and each failure; the number of failures.
int shootCatalog(const QDir &outputDir, const QStringList &names = QStringList());

// A sample picture in the PNG bytes a reply would carry.
QByteArray pngBytes(const QImage &image);

} // namespace ScreenShooter
