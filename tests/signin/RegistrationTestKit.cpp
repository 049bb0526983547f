/*
 * Builds the phone form windows for the sign-in tests, fills them in and collects what they tell
 * the user. makeWindow returns a window without a parent, so deleting it is up to the caller;
 * messages and toasts are read through WidgetTestKit.
 */
#include "RegistrationTestKit.h"

#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "signin/registration/CheckCodeWidget.h"
#include "signin/registration/RegAndModifyWindow.h"
#include "signin/registration/ResetPasswdWindow.h"
#include "tests/support/WidgetTestKit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace RegistrationTestKit {

PhoneFormWindow *makeWindow(const QString &kind)
{
    if (kind == QLatin1String("reset"))
        return new ResetPasswdWindow;
    // Every kind but "reset" gets this window, and any text other than "modify" leaves it in its
    // initial mode.
    auto *window = new RegAndModifyWindow;
    if (kind == QLatin1String("modify"))
        window->setModifyMode(true);
    return window;
}

QStringList takeMessages()
{
    return WidgetTestKit::dismissMessages();
}

void fillValidForm(PhoneFormWindow &window, const QString &phone, const QString &password,
                   const QString &smsCode)
{
    window.phoneEdit()->setText(phone);
    // The code is read at the moment of filling, so a picture redrawn afterwards no longer matches
    // the field.
    window.pictureCodeEdit()->setText(window.checkCodeWidget()->code());
    window.smsCodeEdit()->setText(smsCode);
    window.passwordEdit()->setText(password);
    window.confirmEdit()->setText(password);
}

QStringList toasts(const QWidget &window)
{
    return WidgetTestKit::toastTexts(&window);
}

} // namespace RegistrationTestKit
