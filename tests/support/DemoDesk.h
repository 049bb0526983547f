#pragma once

#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "signin/LoginWindow.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/DeskOpener.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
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
        m_login->accountEdit()->setText(DemoAccount::mobile());
        m_login->passwordEdit()->setText(DemoAccount::password());
        if (!WidgetTestKit::press(m_login->loginButton()))
            return false;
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

    // The list item of a sub-account once it is signed in (user id and
    // nickname read), with its row's index; null when that does not come.
    UserInfoListItem *signedInItem(int type, const QString &account, QModelIndex *index,
                                   int timeoutMs = 30000) const
    {
        QListWidget *list = mainWindow()->list(PlatformType::tabIndex(type));
        UserInfoListItem *found = nullptr;
        TestSupport::waitFor(
            [&] {
                for (int i = 0; i < list->count(); ++i) {
                    auto *item = qobject_cast<UserInfoListItem *>(list->itemWidget(list->item(i)));
                    if (item && item->subAccount().account == account &&
                        item->subAccount().uid != 0 && !item->subAccount().nickname.isEmpty()) {
                        found = item;
                        *index = list->model()->index(i, 0);
                    }
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    // Opens a signed-in sub-account's dashboard by double click, as a user does.
    DashboardWindow *openDashboard(int type, const QString &account) const
    {
        QModelIndex index;
        if (!signedInItem(type, account, &index))
            return nullptr;
        emit mainWindow()->list(PlatformType::tabIndex(type))->doubleClicked(index);
        return dashboardOf(account);
    }

    static DashboardWindow *dashboardOf(const QString &account)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dashboard = qobject_cast<DashboardWindow *>(widget);
            if (dashboard && dashboard->account().account == account)
                return dashboard;
        }
        return nullptr;
    }

private:
    std::unique_ptr<LoginWindow> m_login;
    std::unique_ptr<DeskOpener> m_opener;
};
