#pragma once

#include "desk/MainWindow.h"
#include "signin/LoginWindow.h"

#include <QObject>

// Opens the main window when a login hands over, as Miradesk's entry point does,
// and remembers it for the test.
class DeskOpener
{
public:
    explicit DeskOpener(LoginWindow *login)
    {
        QObject::connect(login, &LoginWindow::loggedIn, &m_context,
                         [this](const LoginHandOver &handOver) {
                             m_mainWindow = MainWindow::openFromLogin(handOver);
                         });
    }

    MainWindow *mainWindow() const { return m_mainWindow; }

private:
    QObject m_context;
    MainWindow *m_mainWindow = nullptr;
};
