#pragma once

class QWidget;

// Sample windows of the sub-account subsystem.
namespace AccountScreens {

QWidget *addAccountWindow();
QWidget *inputCheckCode();

} // namespace AccountScreens
