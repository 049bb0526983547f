#pragma once

#include <QString>
#include <QStringList>

class PhoneFormWindow;
class QWidget;

namespace RegistrationTestKit {

// "reg", "modify" or "reset": the window as the login or main window opens it.
PhoneFormWindow *makeWindow(const QString &kind);

// Texts of the message boxes now on screen, which are then closed.
QStringList takeMessages();

// Fills every field so that all checks pass, with the code the picture shows.
void fillValidForm(PhoneFormWindow &window, const QString &phone, const QString &password,
                   const QString &smsCode);

// Texts of the toasts the window showed, oldest first.
QStringList toasts(const QWidget &window);

} // namespace RegistrationTestKit
