#pragma once

#include <QStringList>

class QWidget;

// A contact sheet of every picture compiled into the program, each with its resource path.
namespace ResourceSheet {

// The picture paths under ":/", sorted, without the style sheet and Qt's own resources.
QStringList picturePaths();

QWidget *build();

} // namespace ResourceSheet
