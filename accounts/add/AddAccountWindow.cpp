#include "accounts/add/AddAccountWindow.h"

#include "accounts/LoginDriver.h"
#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "accounts/PlatformLogin.h"
#include "accounts/add/AddAccountProtocol.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/ToastWidget.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kAddText = QStringLiteral("添加");
const QString kAddingText = QStringLiteral("添加中...");

} // namespace

AddAccountWindow::AddAccountWindow(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("AddAccountWindow"));
    buildWidgets();
    m_manager = new Net::Manager(Net::BodyKind::Page, this);
    // One slot receives the replies of both platforms and of the vendor, so a new request needs
    // its own kind in AddAccountProtocol::route to be handled.
    connect(m_manager, &QNetworkAccessManager::finished, this, &AddAccountWindow::replyFinished);
    m_cookieStore = new NetworkCookie(this);
}

AddAccountWindow::~AddAccountWindow()
{
    qDebug() << "AddAccountWindow::~AddAccountWindow()";
}

void AddAccountWindow::buildWidgets()
{
    setFixedSize(335, 365);

    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &AddAccountWindow::exitMainWindow);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);

    m_platformCombo = new QComboBox(this);
    // The type number is stored as item data. currentType and setPlatform work with that number,
    // so the order and the names of the entries can change freely.
    for (Platform platform : allPlatforms())
        m_platformCombo->addItem(platformInfo(platform).name, typeOf(platform));
    m_accountEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget *field :
         {static_cast<QWidget *>(m_platformCombo), static_cast<QWidget *>(m_accountEdit),
          static_cast<QWidget *>(m_passwordEdit)})
        field->setFixedHeight(25);

    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("m_FormLayout"));
    form->setVerticalSpacing(15);
    form->setHorizontalSpacing(10);
    form->setContentsMargins(40, 20, 40, 10);
    form->addRow(QStringLiteral("平台(*)："), m_platformCombo);
    form->addRow(QStringLiteral("账号(*)："), m_accountEdit);
    form->addRow(QStringLiteral("密码(*)："), m_passwordEdit);

    m_addButton = new QPushButton(kAddText, this);
    m_addButton->setObjectName(QStringLiteral("greenButton"));
    m_addButton->setFixedSize(200, 40);
    connect(m_addButton, &QPushButton::clicked, this, &AddAccountWindow::onAddButtonClick);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_addButton);
    buttonRow->addStretch();

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addSpacing(20);
    mainLayout->addLayout(form);
    mainLayout->addSpacing(20);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();

    // The combo box selects its first entry as soon as it is filled, so input can begin at the
    // account field.
    m_accountEdit->setFocus();
}

void AddAccountWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}

void AddAccountWindow::setToken(const QString &token)
{
    m_token = token;
    // Handed to LogMask as soon as it is known, ahead of the registration that sends it and the
    // log lines around that.
    LogMask::registerSecret(token);
}

void AddAccountWindow::setPlatform(int type)
{
    // For an unknown type findData would return -1, and setting that index would clear the
    // selection; currentType would then report 0. The early return keeps the present choice.
    if (!platformFromType(type))
        return;
    m_platformCombo->setCurrentIndex(m_platformCombo->findData(type));
}

int AddAccountWindow::currentType() const
{
    return m_platformCombo->currentData().toInt();
}

void AddAccountWindow::exitMainWindow()
{
    close();
}

void AddAccountWindow::onAddButtonClick()
{
    m_addButton->setText(kAddingText);
    m_addButton->setEnabled(false);
    LogMask::registerSecret(m_passwordEdit->text());
    const std::optional<Platform> platform = platformFromType(currentType());
    if (!platform)
        return;
    // The dialog's first request goes unlogged.
    LoginDriver(*platform, LoginSource::Reader::AddDialog)
        .start(m_manager, m_cookieStore, m_accountEdit->text(), m_passwordEdit->text(),
               &PlatformLogin::unseededStamp, false);
}

void AddAccountWindow::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A failed request arrives with an empty body and fails in its step's parsing.
    const QByteArray body = reply->readAll();
    const QString text = Reply::text(body);
    qDebug().noquote() << Reply::forLog(text);

    // A reply of any platform's sign-in is read by that platform, whichever the combo
    // box shows now.
    std::optional<Platform> platform;
    const AddAccountProtocol::ReplyKind kind =
        AddAccountProtocol::route(reply->url().toString(), &platform);
    const LoginReply login{
        body, reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString(),
        reply->errorString(), int(reply->error())};
    using Kind = AddAccountProtocol::ReplyKind;
    switch (kind) {
    case Kind::VendorAddAccount:
        onVendorReply(body);
        break;
    case Kind::FirstStep:
        onLoginStep(*platform, SignInStep::First, login);
        break;
    case Kind::Profile:
        onLoginStep(*platform, SignInStep::Profile, login);
        break;
    case Kind::Other:
        break;
    }
}

void AddAccountWindow::onLoginStep(Platform platform, SignInStep signInStep,
                                   const LoginReply &reply)
{
    // A step that goes on is sent by the driver; the dialog never asks again by itself.
    const LoginStep step =
        LoginDriver(platform, LoginSource::Reader::AddDialog)
            .advance(m_manager, m_cookieStore, signInStep, reply, m_accountEdit->text());
    switch (step.kind) {
    case LoginStep::Kind::Next:
        if (step.settled)
            resetButton();
        return;
    case LoginStep::Kind::SignedIn:
        registerAccount(step.profile->avatar, step.profile->nickname, step.profile->uidText,
                        step.profile->userWebText);
        if (step.settled)
            resetButton();
        return;
    case LoginStep::Kind::Refused:
    case LoginStep::Kind::Unreadable:
        showToast(step.hint);
        resetButton();
        return;
    case LoginStep::Kind::Silent:
        resetButton();
        return;
    case LoginStep::Kind::Ignored:
        return;
    }
}

void AddAccountWindow::registerAccount(const QString &avatar, const QString &nickname,
                                       const QString &uid, const QString &userweb)
{
    // Account, password and type come from the input fields at this moment, not from the login
    // that was sent, so they describe the same account as long as the fields have not been edited
    // in between. The other four values come from the platform's reply or, in the case of the
    // token, from setToken.
    AddAccountProtocol::Registration registration;
    registration.account = m_accountEdit->text();
    registration.type = currentType();
    registration.token = m_token;
    registration.password = m_passwordEdit->text();
    registration.avatar = avatar;
    registration.nickname = nickname;
    registration.uid = uid;
    registration.userWeb = userweb;
    qDebug().noquote() << AddAccountProtocol::addAccountUrl()
                       << AddAccountProtocol::addAccountBodyForLog(registration);
    // Goes out on the same manager as the logins, so the answer comes back through replyFinished
    // and is routed to onVendorReply.
    m_manager->post(Http::desktopRequest(AddAccountProtocol::addAccountUrl()),
                    AddAccountProtocol::addAccountBody(registration));
}

void AddAccountWindow::onVendorReply(const QByteArray &body)
{
    const AddAccountProtocol::VendorAnswer answer = AddAccountProtocol::readVendorAnswer(body);
    if (!answer.parsed)
        return;
    auto *toast = new ToastWidget(this);
    toast->showMessage(answer.info);
    if (answer.status != 0)
        return; // the dialog stays open, its button as it is
    // The promise of an automatic login is made only if something is connected to the signal,
    // since without a listener nothing would log the new account in. Directly connected receivers
    // have finished before the second message is shown.
    if (isSignalConnected(QMetaMethod::fromSignal(&AddAccountWindow::accountAttached))) {
        emit accountAttached(m_accountEdit->text(), m_passwordEdit->text(), currentType());
        toast->showMessage(QStringLiteral("自动登录 %1 请稍后...").arg(m_accountEdit->text()));
    }
    close();
}

void AddAccountWindow::showToast(const QString &text)
{
    // The window is passed as parent, so a toast that is still there when the window is destroyed
    // goes with it.
    auto *toast = new ToastWidget(this);
    toast->showMessage(text);
}

void AddAccountWindow::resetButton()
{
    // Undoes the two changes made in onAddButtonClick. Calling it again changes nothing, which the
    // Yyg route relies on: requestYygLoginInfo and onYygLoginInfoReply both call it.
    m_addButton->setText(kAddText);
    m_addButton->setEnabled(true);
}
