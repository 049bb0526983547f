#pragma once

#include "signin/LoginHandOver.h"

#include "shell/chrome/DropShadowWidget.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class TitleWidget;

// The first window: vendor login by mobile number and password, or through QQ
// or WeChat in the browser. On success it fetches the sub-account list, hands
// session and list over (loggedIn) to whoever opens the main window, and closes.
class LoginWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    // The session of a successful login; the token lives in memory only.
    struct VendorSession
    {
        QString account;
        QString token;
        QString nickname;
        QString qq;
    };
    const VendorSession &session() const { return m_session; }
    // Said once a run when "记住密码" is ticked but the password cannot be protected.
    static const QString kNotRememberedText;
    QString checkUrl() const { return m_checkUrl; }
    QTimer *pollTimer() const { return m_pollTimer; }
    // True once the login handed its session over.
    bool handedOver() const { return m_handedOver; }

    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QCheckBox *rememberBox() const { return m_rememberBox; }
    QPushButton *loginButton() const { return m_loginButton; }
    QLabel *busyLabel() const { return m_busyLabel; }

signals:
    // The login and the account list succeeded; the window closes right after.
    void loggedIn(const LoginHandOver &handOver);

public slots:
    void login();
    void registeruser();
    void resetpwd();
    void downapp();
    void loginbyqq();
    void loginbyweixin();
    void checkThirdLogin();
    void onThirdLogin(const QString &url);
    void replyFinished(QNetworkReply *reply);
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildWidgets();
    void readRememberedLogin();
    void showMessage(const QString &text);
    void saveLogin();
    void tellPasswordNotRemembered();
    void requestList();
    void onLoginReply(const QByteArray &body);
    void onListReply(const QByteArray &body);
    void onThirdStartReply(const QByteArray &body);
    void onThirdCheckReply(const QByteArray &body);
    void handOver(const QByteArray &body, bool withAccounts);

    VendorSession m_session;
    QString m_checkUrl;
    QNetworkAccessManager *m_manager;
    QTimer *m_pollTimer;
    bool m_handedOver = false;

    TitleWidget *m_titleWidget = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QPushButton *m_resetButton = nullptr;
    QLabel *m_busyLabel = nullptr;
    QPushButton *m_registerButton = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLabel *m_otherWaysLabel = nullptr;
    QPushButton *m_qqButton = nullptr;
    QPushButton *m_weixinButton = nullptr;
    QPushButton *m_appButton = nullptr;
};
