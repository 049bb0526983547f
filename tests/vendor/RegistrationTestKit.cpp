/*
 * Helpers for driving the registration forms in tests: one builds a form by kind, one fills it in,
 * and two read back the texts shown in message boxes and toasts.
 */
#include "RegistrationTestKit.h"

#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "vendor/registration/CheckCodeWidget.h"
#include "vendor/registration/RegAndModifyWindow.h"
#include "vendor/registration/ResetPasswdWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace RegistrationTestKit {

// An unknown kind does not fail: anything but "reset" or "modify" gives a RegAndModifyWindow with
// its mode untouched.
PhoneFormWindow *makeWindow(const QString &kind)
{
    if (kind == QLatin1String("reset"))
        return new ResetPasswdWindow;
    auto *window = new RegAndModifyWindow;
    if (kind == QLatin1String("modify"))
        window->setModifyMode(true);
    return window;
}

QStringList takeMessages()
{
    QStringList texts;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        auto *box = qobject_cast<MsgBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        // Word wrap is what marks a label as message text; the box's other labels are skipped.
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->wordWrap())
                texts << label->text();
        }
        box->cancelOperate();
    }
    return texts;
}

void fillValidForm(PhoneFormWindow &window, const QString &phone, const QString &password,
                   const QString &smsCode)
{
    window.phoneEdit()->setText(phone);
    // Copied from the widget's current code, so a code regenerated afterwards leaves this field
    // stale.
    window.pictureCodeEdit()->setText(window.checkCodeWidget()->code());
    window.smsCodeEdit()->setText(smsCode);
    window.passwordEdit()->setText(password);
    window.confirmEdit()->setText(password);
}

QStringList toasts(const QWidget &window)
{
    QStringList texts;
    // Hidden toasts are included too, since visibility is not checked here as it is in
    // takeMessages().
    for (ToastWidget *toast : window.findChildren<ToastWidget *>())
        texts << toast->label()->text();
    return texts;
}

} // namespace RegistrationTestKit
