#pragma once

class QWidget;

// Sample windows of the application shell.
namespace ShellScreens {

QWidget *chromeDialog();
QWidget *lightChromeDialog();
QWidget *questionBox();
QWidget *noticeBox();
QWidget *toast();
QWidget *busyPanel();
QWidget *loading();
QWidget *mainWindow();

} // namespace ShellScreens
