#include "AccountScreens.h"

#include "accounts/add/AddAccountWindow.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace AccountScreens {
QWidget *addAccountWindow()
{
    auto *window = new AddAccountWindow;
    window->setPlatform(1);
    window->accountEdit()->setText(QStringLiteral("duobao_user@163.com"));
    window->passwordEdit()->setText(QStringLiteral("sample-password"));
    return window;
}

} // namespace AccountScreens
