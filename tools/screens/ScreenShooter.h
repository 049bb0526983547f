#pragma once

#include "ScreenCatalog.h"

#include <QDir>
#include <QString>

// Builds a screen, lets it lay itself out offscreen and saves what it shows as a PNG.
namespace ScreenShooter {

// The written file's path, or an empty string with the reason in error.
QString shoot(const Screen &screen, const QDir &outputDir, QString *error);

// Reads ":/qss/my" and applies it to the application, as the program does at start.
bool applyStyleSheet();

} // namespace ScreenShooter
