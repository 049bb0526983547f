/*
 * Runs the sign-in from the form to the hand-over on one network manager, whose replies arrive in
 * replyFinished and are told apart by URL. A password login posts the form, keeps the answer in
 * m_session, saves or clears the remembered login and asks for the account list. QQ and WeChat
 * first fetch a browser URL and a check URL, then poll the check URL until a token arrives, and
 * join the same path at saveLogin. An accepted list reply ends it: loggedIn is emitted and the
 * window closes.
 */
#include "signin/LoginWindow.h"

#include "shell/chrome/ExternalLink.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ConfigFile.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/MsgBox.h"
#include "signin/AppBarcodeWidget.h"
#include "signin/VendorProtocol.h"
#include "signin/registration/RegAndModifyWindow.h"
#include "signin/registration/ResetPasswdWindow.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

const QString LoginWindow::kNotRememberedText =
    QStringLiteral("本机无法安全保存密码，本次登录不记住密码");

LoginWindow::LoginWindow(QWidget *parent)
    : DropShadowWidget(parent), m_manager(new Net::Manager(Net::BodyKind::Json, this)),
      m_pollTimer(new QTimer(this))
{
    // The widgets must exist and the finished signal must be connected before readRememberedLogin,
    // which fills the fields and, with automatic login set, posts a request from inside this
    // constructor.
    buildWidgets();
    connect(m_manager, &QNetworkAccessManager::finished, this, &LoginWindow::replyFinished);
    // The interval is set here but the timer stays idle until a check reply says that the browser
    // login is still waiting.
    m_pollTimer->setInterval(1000);
    connect(m_pollTimer, &QTimer::timeout, this, &LoginWindow::checkThirdLogin);
    readRememberedLogin();
}

LoginWindow::~LoginWindow()
{
    qDebug() << "LoginWindow::~LoginWindow()";
}

void LoginWindow::buildWidgets()
{
    // The size is fixed because the controls are placed by absolute coordinates over the
    // background picture; the window's layout holds just the title bar.
    setFixedSize(532, 272);
    setWindowTitle(QStringLiteral("Vantrel夺宝助手-- 用户登录"));
    setWindowIcon(QIcon(QStringLiteral(":icon/ico")));

    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(1);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &LoginWindow::exitMainWindow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleWidget);
    layout->addStretch();

    m_accountEdit = new QLineEdit(this);
    m_accountEdit->setObjectName(QStringLiteral("accountLineEdit"));
    m_accountEdit->setPlaceholderText(QStringLiteral("请输入账号"));
    m_accountEdit->setAccessibleName(QStringLiteral("账号"));
    m_accountEdit->setGeometry(305, 49, 160, 28);
    m_accountEdit->setStyleSheet(QStringLiteral("QLineEdit{border-width:0;border-style:outset; "
                                                "font: 75 10pt \"微软雅黑\";background:#fbfbfb}"));

    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordLineEdit"));
    m_passwordEdit->setPlaceholderText(QStringLiteral("请输入密码"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setAccessibleName(QStringLiteral("密码"));
    m_passwordEdit->setGeometry(305, 104, 160, 28);
    m_passwordEdit->setStyleSheet(
        QStringLiteral("QLineEdit{border-width:0;border-style:outset;background:#fbfbfb}"));

    m_rememberBox = new QCheckBox(QStringLiteral("记住密码"), this);
    m_rememberBox->setObjectName(QStringLiteral("rememberCheckBox"));
    m_rememberBox->setGeometry(247, 145, 100, 30);
    m_rememberBox->setStyleSheet(QStringLiteral("QCheckBox{color:#818181}"));

    m_resetButton = new QPushButton(QStringLiteral("找回密码"), this);
    m_resetButton->setObjectName(QStringLiteral("resetPasswordButton"));
    m_resetButton->setGeometry(423, 145, 100, 30);
    m_resetButton->setStyleSheet(
        QStringLiteral("QPushButton{background:rgb(237,237,237);border-radius:0px;color:#818181}"));
    m_resetButton->setCursor(Qt::PointingHandCursor);
    connect(m_resetButton, &QPushButton::clicked, this, &LoginWindow::resetpwd);

    m_busyLabel = new QLabel(QStringLiteral("正在登录，请稍后..."), this);
    // The label spans x 320 to 480 and y 130 to 160, so it also covers part of the reset button,
    // which begins at x 423, y 145.
    m_busyLabel->setGeometry(320, 130, 160, 30);
    m_busyLabel->setStyleSheet(QStringLiteral("color:red;"));
    m_busyLabel->setAttribute(Qt::WA_TransparentForMouseEvents); // lies over the check box
    m_busyLabel->hide();

    m_registerButton = new QPushButton(QStringLiteral("注册"), this);
    m_registerButton->setObjectName(QStringLiteral("regButton"));
    m_registerButton->setGeometry(245, 185, 100, 30);
    connect(m_registerButton, &QPushButton::clicked, this, &LoginWindow::registeruser);

    m_loginButton = new QPushButton(QStringLiteral("登录"), this);
    m_loginButton->setObjectName(QStringLiteral("loginBlueButton"));
    m_loginButton->setGeometry(400, 185, 100, 30);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginWindow::login);

    m_otherWaysLabel = new QLabel(QStringLiteral("其它方式登录："), this);
    m_otherWaysLabel->setStyleSheet(QStringLiteral("color:#818181;"));

    m_qqButton = new QPushButton(this);
    m_qqButton->setObjectName(QStringLiteral("qqButton"));
    m_qqButton->setToolTip(QStringLiteral("QQ登录"));
    m_qqButton->setAccessibleName(m_qqButton->toolTip());
    m_qqButton->setFixedSize(21, 21);
    m_qqButton->setCursor(Qt::PointingHandCursor);
    connect(m_qqButton, &QPushButton::clicked, this, &LoginWindow::loginbyqq);

    m_weixinButton = new QPushButton(this);
    m_weixinButton->setObjectName(QStringLiteral("weixinButton"));
    m_weixinButton->setToolTip(QStringLiteral("微信登录"));
    m_weixinButton->setAccessibleName(m_weixinButton->toolTip());
    m_weixinButton->setFixedSize(21, 21);
    m_weixinButton->setCursor(Qt::PointingHandCursor);
    connect(m_weixinButton, &QPushButton::clicked, this, &LoginWindow::loginbyweixin);

    m_appButton = new QPushButton(this);
    m_appButton->setObjectName(QStringLiteral("downappButton"));
    m_appButton->setAccessibleName(QStringLiteral("下载手机App"));
    m_appButton->setFixedSize(69, 21);
    m_appButton->setCursor(Qt::PointingHandCursor);
    connect(m_appButton, &QPushButton::clicked, this, &LoginWindow::downapp);

    // The caption takes the width its text needs and the icons follow it, in any font.
    auto *otherWays = new QWidget(this);
    auto *otherWaysRow = new QHBoxLayout(otherWays);
    otherWaysRow->setContentsMargins(0, 0, 0, 0);
    otherWaysRow->setSpacing(6);
    otherWaysRow->addWidget(m_otherWaysLabel);
    otherWaysRow->addWidget(m_qqButton);
    otherWaysRow->addWidget(m_weixinButton);
    otherWaysRow->addStretch();
    otherWaysRow->addWidget(m_appButton);
    // Applies the style sheet and its font now; otherwise the minimum width read below could be
    // that of an unstyled caption.
    m_otherWaysLabel->ensurePolished();
    // The row is 252 wide unless its contents need more. At 252 it ends at x 499, inside the 532
    // wide window; a larger font makes it grow to the right.
    otherWays->setGeometry(247, 230, qMax(252, otherWaysRow->minimumSize().width()), 30);

    // From the keyboard alone: user name, password, 登录, then the rest; Enter in either field
    // signs in, once, as the button would.
    QWidget *order[] = {m_accountEdit, m_passwordEdit, m_loginButton,
                        m_rememberBox, m_resetButton,  m_registerButton,
                        m_qqButton,    m_weixinButton, m_appButton};
    // Each call links a widget to its predecessor, so the loop starts at 1 and nine widgets take
    // eight calls. The icon buttons now have another parent, but they are still in the same
    // window, which setTabOrder requires.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // click() does nothing on a disabled button, so Enter pressed while a login is under way posts
    // no second request.
    for (QLineEdit *field : {m_accountEdit, m_passwordEdit})
        connect(field, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    m_accountEdit->setFocus();
}

void LoginWindow::readRememberedLogin()
{
    auto config = ConfigFile::open();
    // Without a remembered login the fields stay empty and automatic login is not considered.
    if (!ConfigFile::isRemembered(*config)) {
        m_rememberBox->setChecked(false);
        return;
    }
    m_accountEdit->setText(config->value(ConfigFile::kUsername).toString());
    const QString password = ConfigFile::rememberedPassword(*config);
    // Registered before the password goes into the field, so log lines masked from here on can
    // hide it.
    LogMask::registerSecret(password);
    m_passwordEdit->setText(password);
    m_rememberBox->setChecked(true);
    // Goes through the same length checks as a click on the button, so the fields have to be
    // filled first.
    if (ConfigFile::autoLogin(*config))
        login();
}

void LoginWindow::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter painter(this);
    // Leaves six pixels free on each side for what the base class painted: a 532 by 272 window
    // gets a 520 by 260 picture at (6, 6).
    painter.drawPixmap(QRect(6, 6, width() - 12, height() - 12),
                       QPixmap(QStringLiteral(":/ad/ad")));
}

void LoginWindow::showMessage(const QString &text)
{
    MsgBox::showNotice(text);
    // Lets the user correct the input and try again.
    m_loginButton->setEnabled(true);
}

void LoginWindow::login()
{
    // Spaces at the ends do not count towards the six characters: five letters and a trailing
    // space are refused. Both checks come before the button is disabled, so a refusal leaves no
    // busy state behind.
    if (m_passwordEdit->text().trimmed().size() < 6) {
        showMessage(QStringLiteral("密码错误,最少6位"));
        return;
    }
    // The account is a mobile number, hence exactly eleven characters.
    if (m_accountEdit->text().trimmed().size() != 11) {
        showMessage(QStringLiteral("用户名格式错误"));
        return;
    }
    // Stays disabled until a failed reply enables it again in onLoginReply; after a success the
    // window remains busy until the list arrives.
    m_loginButton->setEnabled(false);
    m_busyLabel->show();
    // Paints at once instead of waiting for the return to the event loop.
    repaint();

    const QString password = m_passwordEdit->text();
    // Both forms are registered before the body is logged below: the body carries the digest,
    // while the plain password could turn up elsewhere.
    LogMask::registerSecret(password);
    LogMask::registerSecret(VendorProtocol::passwordDigest(password));
    const QByteArray body = VendorProtocol::loginBody(m_accountEdit->text(), password);
    qDebug().noquote() << "login:" << Reply::forLog(body);
    m_manager->post(Http::desktopRequest(VendorProtocol::actionUrl(QStringLiteral("login"))), body);
}

void LoginWindow::registeruser()
{
    // Unlike the reset window, this one has no parent, so it is not destroyed with the login
    // window. Modality is set before show() because changing it on a visible window has no effect.
    auto *window = new RegAndModifyWindow(nullptr);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

void LoginWindow::resetpwd()
{
    auto *window = new ResetPasswdWindow(this);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

void LoginWindow::downapp()
{
    // Each click builds a new widget, which starts its own download and deletes itself when its
    // close button is pressed.
    auto *widget = new AppBarcodeWidget(this);
    widget->setModal(true);
    widget->show();
}

void LoginWindow::loginbyqq()
{
    // Only asks for the two URLs; the browser is opened later, in onThirdStartReply.
    m_manager->get(Http::desktopRequest(VendorProtocol::qqStartUrl()));
}

void LoginWindow::loginbyweixin()
{
    m_manager->get(Http::desktopRequest(VendorProtocol::wechatStartUrl()));
}

void LoginWindow::checkThirdLogin()
{
    // The URL is empty until a start reply was accepted or onThirdLogin was called, and then there
    // is nothing to poll.
    if (!m_checkUrl.isEmpty())
        onThirdLogin(m_checkUrl);
}

void LoginWindow::onThirdLogin(const QString &url)
{
    // Stored before the request goes out, because replyFinished recognises the answer by comparing
    // its URL with m_checkUrl. From checkThirdLogin the argument is m_checkUrl itself, and
    // assigning a QString to itself leaves it unchanged.
    m_checkUrl = url;
    m_manager->get(Http::desktopRequest(url));
}

void LoginWindow::exitMainWindow()
{
    close();
}

void LoginWindow::replyFinished(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    const QString url = reply->url().toString();
    qDebug().noquote() << "LoginWindow reply:" << Reply::forLog(VendorProtocol::maskedForLog(body));

    // The case numbers below are positions in this list: 0 login, 1 account list, 2 WeChat start,
    // 3 QQ start. A change of order here has to be repeated there.
    const QStringList prefixes = {VendorProtocol::actionUrl(QStringLiteral("login")),
                                  VendorProtocol::actionUrl(QStringLiteral("listacc")),
                                  VendorProtocol::wechatStartUrl(), VendorProtocol::qqStartUrl()};
    switch (Http::matchPrefix(url, prefixes)) {
    case 0:
        onLoginReply(body);
        break;
    case 1:
        onListReply(body);
        break;
    case 2:
    case 3:
        onThirdStartReply(body);
        break;
    default:
        // The empty test is needed because every string starts with an empty one, so an unmatched
        // reply would otherwise count as a check reply. The stored text is turned into a QUrl and
        // back, so that both sides are compared in QUrl's string form.
        if (!m_checkUrl.isEmpty() && url.startsWith(Http::toUrl(m_checkUrl).toString()))
            onThirdCheckReply(body);
        break;
    }
    reply->deleteLater();
}

void LoginWindow::onLoginReply(const QByteArray &body)
{
    const VendorProtocol::LoginReply reply = VendorProtocol::readLogin(body);
    // An unparsed body or another status does not touch the session.
    if (reply.parsed && reply.status == 0) {
        m_session.account = m_accountEdit->text();
        m_session.token = reply.token;
        m_session.qq = reply.qq;
        m_session.nickname = reply.nickname;
        LogMask::registerSecret(reply.token);
    }
    // The token decides, not the status: an answer with status 0 but an empty token is also
    // reported as a failed login.
    if (m_session.token.isEmpty()) {
        m_busyLabel->setAttribute(Qt::WA_TransparentForMouseEvents); // lies over the check box
        m_busyLabel->hide();
        m_loginButton->setEnabled(true);
        showMessage(QStringLiteral("用户名或密码错误"));
        return;
    }
    // Saved before the list is requested, so the remembered login does not depend on the list
    // reply.
    saveLogin();
    requestList();
}

void LoginWindow::saveLogin()
{
    auto config = ConfigFile::open();
    const QString account = m_accountEdit->text();
    const QString password = m_passwordEdit->text();
    // The password is handed to the config only when the box is ticked, as && stops at the first
    // false. Ticked and stored gives remember 1 with the account; ticked but refused, or not
    // ticked, gives 0 and empties both values, including those of an earlier login.
    const bool remembered =
        m_rememberBox->isChecked() && ConfigFile::setRememberedPassword(*config, password);
    if (remembered) {
        config->setValue(ConfigFile::kRemember, 1);
        config->setValue(ConfigFile::kUsername, account);
    } else {
        // A login that is not remembered leaves nothing of itself in the file.
        config->setValue(ConfigFile::kRemember, 0);
        config->setValue(ConfigFile::kUsername, QString());
        config->setValue(ConfigFile::kPasswd, QString());
    }
    // Writes the values out before a notice may appear.
    config->sync();
    if (m_rememberBox->isChecked() && !remembered)
        tellPasswordNotRemembered();
}

void LoginWindow::tellPasswordNotRemembered()
{
    // A remembered login without its password would fail at the next start.
    static bool told = false;
    qWarning() << "the password cannot be protected here; the login is not remembered";
    if (told)
        return;
    // Set before the notice is shown, so a second call made while it is open cannot show another.
    // The log warning above is written on each call.
    told = true;
    MsgBox::showNotice(kNotRememberedText, false);
}

void LoginWindow::requestList()
{
    // Needs a token in m_session; both callers return earlier when it is empty.
    m_manager->post(Http::desktopRequest(VendorProtocol::actionUrl(QStringLiteral("listacc"))),
                    VendorProtocol::listBody(m_session.token));
}

void LoginWindow::onListReply(const QByteArray &body)
{
    const VendorProtocol::ListReply reply = VendorProtocol::readList(body);
    if (!reply.handsOver())
        return; // the window stays busy
    // An answer whose info starts with "none" but whose status is, say, 1 still gets here; it
    // passes false and so hands over a session without accounts. The signal is emitted before
    // close(), so directly connected receivers have run while this window still exists.
    handOver(body, reply.status == 0);
    close();
    // The login window is not shown again: its window and pixels go, the object stays with
    // whoever made it.
    destroy();
}

void LoginWindow::handOver(const QByteArray &body, bool withAccounts)
{
    const VendorProtocol::ListReply reply = VendorProtocol::readList(body);
    LoginHandOver handOver;
    handOver.token = m_session.token;
    handOver.withAccounts = withAccounts;
    // Set with or without accounts. In the second case the vendor nickname, qq and entries stay
    // empty, even if the display name is the nickname.
    handOver.displayName =
        m_session.nickname.isEmpty() ? m_accountEdit->text() : m_session.nickname;
    if (withAccounts) {
        handOver.vendorNickname = m_session.nickname;
        handOver.qq = m_session.qq;
        handOver.entries = reply.entries;
        for (const VendorProtocol::ListEntry &entry : reply.entries)
            LogMask::registerSecret(entry.pwd);
    }
    // Set before the signal, so a receiver that asks handedOver() gets true.
    m_handedOver = true;
    emit loggedIn(handOver);
}

void LoginWindow::onThirdStartReply(const QByteArray &body)
{
    const VendorProtocol::ThirdStartReply reply = VendorProtocol::readThirdStart(body);
    // Without status 1 nothing is opened or polled, and the form stays usable as it was.
    if (!reply.ok)
        return;
    // The check URL is polled every second: it must be the vendor's own web site.
    if (!Net::isOnRoles(Http::toUrl(reply.checkUrl), {HostRole::VendorWeb})) {
        qDebug().noquote() << "check URL refused:" << LogMask::mask(reply.checkUrl);
        return;
    }
    m_checkUrl = reply.checkUrl;
    ExternalLink::open(QUrl(reply.loginUrl), Party::Vendor);
    // The first poll goes out at once; the timer takes over with the first reply that says
    // waiting.
    onThirdLogin(reply.checkUrl);
}

void LoginWindow::onThirdCheckReply(const QByteArray &body)
{
    const VendorProtocol::ThirdCheckReply reply = VendorProtocol::readThirdCheck(body);
    // The timer is left as it is, so during polling an unreadable answer costs one tick and the
    // next one asks again.
    if (!reply.parsed)
        return;
    if (reply.status == 1) {
        // The next poll comes a full second after this reply.
        m_pollTimer->stop();
        // If a poll's reply takes 300 ms, the next poll leaves at 1300 ms, not at 1000. This is
        // also where the timer starts for the first time.
        m_pollTimer->start();
        return;
    }
    if (reply.status != 2)
        return;
    // Status 2 is final, so polling ends even when no usable token came with it.
    m_pollTimer->stop();
    if (reply.tokenOk) {
        m_session.token = reply.token;
        m_session.nickname = reply.nickname;
        m_session.qq = reply.qq;
        LogMask::registerSecret(reply.token);
        qDebug().noquote() << ">>>>nickname=" + reply.nickname;
    }
    if (m_session.token.isEmpty())
        return;
    // From here on the path is the same as after a password login.
    saveLogin();
    requestList();
}
