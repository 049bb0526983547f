#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// One window shown with sample data: the PNG file name (without ".png") and how to build it.
// The factory returns a widget ready to grab; the caller owns and deletes it.
struct Screen
{
    QString name;
    std::function<QWidget *()> build;
};

// Every window there is to look at, in the order the screens are written.
const std::vector<Screen> &screenCatalog();
