/*
 * Adds nickname and QQ to the phone form and sends a registration, or in modify mode only shows a
 * notice. The base window calls submit() after its checks have passed, and m_modifyMode then
 * decides between the two.
 */
#include "RegAndModifyWindow.h"

#include "signin/registration/RegistrationProtocol.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

// The account service has no action for changing a user's data, so the user
// centre says so plainly instead of pretending the change was saved.
const char RegAndModifyWindow::kModifyNotOffered[] = "账号服务暂不支持修改用户资料，资料未作更改";

RegAndModifyWindow::RegAndModifyWindow(QWidget *parent)
    : PhoneFormWindow(QStringLiteral("注册"), parent)
{
    setObjectName(QStringLiteral("RegAndModifyWindow"));
    setFixedSize(335, 500);
    // These two rows have no validator and are not part of SubmitInput, so they may stay empty.
    m_nicknameEdit = addEditRow(QStringLiteral("昵称："));
    m_qqEdit = addEditRow(QStringLiteral("QQ："));
}

RegAndModifyWindow::~RegAndModifyWindow()
{
    qDebug() << "RegAndModifyWindow::~RegAndModifyWindow()";
}

void RegAndModifyWindow::setModifyMode(bool modify)
{
    // Only the flag and the caption change; passing false brings back registration, and the typed
    // fields are kept.
    m_modifyMode = modify;
    submitButton()->setText(modify ? QStringLiteral("修改") : QStringLiteral("注册"));
}

void RegAndModifyWindow::setNickname(const QString &nickname)
{
    m_nicknameEdit->setText(nickname);
}

void RegAndModifyWindow::setQQ(const QString &qq)
{
    m_qqEdit->setText(qq);
}

void RegAndModifyWindow::submit()
{
    // Leaves before post(), so no request goes out and the submit button stays enabled.
    if (m_modifyMode) {
        qDebug() << "RegAndModifyWindow: changing user data is not offered by the account service";
        showSystemMessage(QString::fromUtf8(kModifyNotOffered));
        return;
    }
    post(RegistrationProtocol::regUrl(),
         RegistrationProtocol::regBody(phoneEdit()->text(), passwordEdit()->text(),
                                       smsCodeEdit()->text(), m_qqEdit->text(),
                                       m_nicknameEdit->text()));
}
