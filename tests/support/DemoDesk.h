#pragma once

#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "signin/LoginWindow.h"
#include "tests/support/DeskOpener.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Miradesk's windows signed in to a running Mirasim as its demo user, the way
// a user signs in: the login window is filled in and clicked, and the main
// window opens on the hand-over.
class DemoDesk
{
public:
    // True once the main window is open.
    bool signIn(int timeoutMs = 20000)
    {
        m_login = std::make_unique<LoginWindow>();
        m_opener = std::make_unique<DeskOpener>(m_login.get());
        m_login->show();
        m_login->accountEdit()->setText(QStringLiteral("13800138000"));
        m_login->passwordEdit()->setText(QStringLiteral("demo123456"));
        QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
        return TestSupport::waitFor([this] { return mainWindow() != nullptr; }, timeoutMs);
    }

    // Closes every dashboard (freeing its key) and the main window.
    void close()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dashboard = qobject_cast<DashboardWindow *>(widget))
                dashboard->closeDashboard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete mainWindow();
    }

    MainWindow *mainWindow() const { return m_opener ? m_opener->mainWindow() : nullptr; }

private:
    std::unique_ptr<LoginWindow> m_login;
    std::unique_ptr<DeskOpener> m_opener;
};
