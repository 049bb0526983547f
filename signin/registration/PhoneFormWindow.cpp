/*
 * Builds the shared phone form and drives it from click to server answer. A click on the SMS
 * button sends the code request and starts the resend countdown. A click on the submit button
 * gathers the fields, has RegistrationProtocol::checkSubmit() judge them and then hands over to
 * the derived window's submit(), which can send through post(). Replies to both kinds of request
 * arrive in replyFinished(), which tells them apart by URL.
 */
#include "PhoneFormWindow.h"

#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "signin/registration/CheckCodeWidget.h"
#include "signin/registration/RegistrationProtocol.h"

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

// m_formLayout starts without a parent and belongs to the window once mainLayout->addLayout()
// takes it in. It has to exist before the first addEditRow() call below, and the order of those
// calls is the order of the rows on screen.
PhoneFormWindow::PhoneFormWindow(const QString &submitCaption, QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)), m_formLayout(new QFormLayout),
      m_checkCodeWidget(new CheckCodeWidget(this)),
      m_smsButton(new QPushButton(QStringLiteral("获取验证码"), this)),
      m_submitButton(new QPushButton(submitCaption, this)), m_countdownTimer(new QTimer(this)),
      m_manager(new Net::Manager(Net::BodyKind::Json, this))
{
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->closeButton(), &PushButton::clicked, this,
            &PhoneFormWindow::exitMainWindow);

    m_formLayout->setObjectName(QStringLiteral("m_FormLayout"));
    m_formLayout->setVerticalSpacing(15);
    m_formLayout->setHorizontalSpacing(10);
    m_formLayout->setContentsMargins(40, 20, 40, 10);

    m_phoneEdit = addEditRow(QStringLiteral("手机号(*)："));
    m_phoneEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^1[3|4|5|7|8]\\d{9}$")), m_phoneEdit));
    m_pictureCodeEdit = addEditRow(QStringLiteral("图形验证码(*)："));
    m_formLayout->addRow(m_checkCodeWidget);
    m_smsCodeEdit = addEditRow(QStringLiteral("短信验证码(*)："));
    m_smsButton->setObjectName(QStringLiteral("greenButton"));
    m_smsButton->setFixedSize(90, 25);
    m_smsButton->setCursor(Qt::PointingHandCursor);
    m_formLayout->addRow(m_smsButton);
    m_passwordEdit = addEditRow(QStringLiteral("密码(*)："));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_confirmEdit = addEditRow(QStringLiteral("确认密码(*)："));
    m_confirmEdit->setEchoMode(QLineEdit::Password);

    m_submitButton->setObjectName(QStringLiteral("greenButton"));
    m_submitButton->setFixedSize(200, 40);
    // The button sits in a layout of its own under the form, so rows that a derived constructor
    // appends later still land above it.
    auto *submitLayout = new QHBoxLayout;
    submitLayout->addWidget(m_submitButton);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addLayout(m_formLayout);
    mainLayout->addSpacing(12);
    mainLayout->addLayout(submitLayout);
    mainLayout->addStretch();
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    connect(m_smsButton, &QPushButton::clicked, this, &PhoneFormWindow::onGetSMSCode);
    connect(m_submitButton, &QPushButton::clicked, this, &PhoneFormWindow::onRegButtonClick);
    m_countdownTimer->setInterval(kCountdownIntervalMs);
    connect(m_countdownTimer, &QTimer::timeout, this, &PhoneFormWindow::updateUI);
    // The manager reports the end of each request through this one signal, whichever method posted
    // it.
    connect(m_manager, &QNetworkAccessManager::finished, this, &PhoneFormWindow::replyFinished);

    m_phoneEdit->setFocus();
}

QLineEdit *PhoneFormWindow::addEditRow(const QString &label)
{
    auto *edit = new QLineEdit(this);
    edit->setFixedHeight(25);
    m_formLayout->addRow(label, edit);
    return edit;
}

void PhoneFormWindow::onGetSMSCode()
{
    // Only the number matters here; the picture code guards the submit alone.
    if (!RegistrationProtocol::isPhoneComplete(m_phoneEdit->text())) {
        showSystemMessage(QString::fromUtf8(RegistrationProtocol::kPhoneFormatError), m_phoneEdit);
        return;
    }
    const QByteArray body = RegistrationProtocol::sendVcodeBody(m_phoneEdit->text());
    qDebug() << "sendvcode" << QString::fromUtf8(body);
    m_manager->post(Http::desktopRequest(RegistrationProtocol::sendVcodeUrl()), body);
    // The countdown begins with the sending, not with the reply. start() on a running timer
    // restarts its interval.
    m_countdown = kCountdownSeconds;
    m_countdownTimer->start();
}

void PhoneFormWindow::onRegButtonClick()
{
    RegistrationProtocol::SubmitInput input;
    input.pictureCodeVerified = m_checkCodeWidget->verify(m_pictureCodeEdit->text());
    input.password = m_passwordEdit->text();
    input.confirm = m_confirmEdit->text();
    input.smsCode = m_smsCodeEdit->text();
    const RegistrationProtocol::SubmitCheck check = RegistrationProtocol::checkSubmit(input);
    // Both password errors, too short and not equal, put the focus on the first password box
    // rather than on the confirmation.
    switch (check.field) {
    case RegistrationProtocol::Field::None:
        submit();
        return;
    case RegistrationProtocol::Field::PictureCode:
        showSystemMessage(check.message, m_pictureCodeEdit);
        return;
    case RegistrationProtocol::Field::Password:
        showSystemMessage(check.message, m_passwordEdit);
        return;
    case RegistrationProtocol::Field::SmsCode:
        showSystemMessage(check.message, m_smsCodeEdit);
        return;
    }
}

void PhoneFormWindow::post(const QString &url, const QByteArray &body)
{
    m_submitButton->setEnabled(false);
    // repaint() draws the greyed button at once instead of waiting for the event loop.
    m_submitButton->repaint();
    // The log gets the masked copy; the untouched body goes out on the next line.
    qDebug() << url << RegistrationProtocol::bodyForLog(body);
    m_manager->post(Http::desktopRequest(url), body);
}

void PhoneFormWindow::replyFinished(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    qDebug() << "PhoneFormWindow::replyFinished" << Reply::forLog(body);
    const QString url = reply->url().toString();
    // The result is the position of the matching URL in this list: 0 for the SMS code, 1 for
    // registration, 2 for the password reset. The branches below depend on that order.
    const int route = Http::matchPrefix(url, {RegistrationProtocol::sendVcodeUrl(),
                                              RegistrationProtocol::regUrl(),
                                              RegistrationProtocol::findPwdUrl()});
    const RegistrationProtocol::ActionReply answer = RegistrationProtocol::readActionReply(body);
    if (route == 0 && answer.parsed) {
        showToast(answer.info);
    } else if ((route == 1 || route == 2) && answer.parsed) {
        showToast(answer.info);
        // Any other status shows its info text too, but leaves the window open.
        if (answer.status == 0)
            close();
    }
    // Qt leaves the reply to the receiver of finished(), and it must not be deleted directly
    // inside the slot.
    reply->deleteLater();
}

// Runs once per timer tick. From 60, the first tick shows 59 seconds and disables the button; the
// sixtieth reaches 0, restores button and caption and stops the timer.
void PhoneFormWindow::updateUI()
{
    --m_countdown;
    if (m_countdown > 0) {
        m_smsButton->setEnabled(false);
        m_smsButton->setText(QStringLiteral("重新发送(%1秒)").arg(m_countdown));
    } else {
        m_smsButton->setEnabled(true);
        m_smsButton->setText(QStringLiteral("获取验证码"));
        m_countdownTimer->stop();
    }
}

void PhoneFormWindow::exitMainWindow()
{
    close();
    // Deletion waits for the event loop because the close button, a descendant of this window, is
    // still emitting clicked() when this slot runs.
    deleteLater();
}

void PhoneFormWindow::showSystemMessage(const QString &text, QWidget *focusField)
{
    MsgBox::showNotice(text);
    if (focusField)
        focusField->setFocus();
}

void PhoneFormWindow::showToast(const QString &text)
{
    auto *toast = new ToastWidget(this);
    toast->showMessage(text);
    // Centre is laid on centre in screen coordinates, after the text is set. With a 335x500 window
    // at (100, 100) its centre is (267, 349); a 200x40 toast has its own at (99, 19) and moves to
    // (168, 330).
    toast->move(mapToGlobal(rect().center()) - toast->rect().center());
}

void PhoneFormWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
