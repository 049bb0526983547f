/*
 * Sends the phone number, the new password's digest and the SMS code to the reset URL once the
 * base window's checks have passed; it adds no rows.
 */
#include "ResetPasswdWindow.h"

#include "signin/registration/RegistrationProtocol.h"

#include <QDebug>
#include <QLineEdit>

ResetPasswdWindow::ResetPasswdWindow(QWidget *parent)
    : PhoneFormWindow(QStringLiteral("重置密码"), parent)
{
    setFixedSize(335, 440);
}

ResetPasswdWindow::~ResetPasswdWindow()
{
    qDebug() << "ResetPasswdWindow::~ResetPasswdWindow()";
}

void ResetPasswdWindow::submit()
{
    post(RegistrationProtocol::findPwdUrl(),
         RegistrationProtocol::findPwdBody(phoneEdit()->text(), passwordEdit()->text(),
                                           smsCodeEdit()->text()));
}
