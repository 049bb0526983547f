#pragma once

#include "accounts/LoginSource.h"
#include "shell/chrome/DropShadowWidget.h"

#include <QString>

class NetworkCookie;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class TitleWidget;

// The dialog in which the user attaches a platform account: it logs the
// account in once, reads its profile, registers it with the vendor and, when
// the vendor accepts, hands it to the main window. Closing only hides it, so
// requests already sent still complete and are handled.
class AddAccountWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit AddAccountWindow(QWidget *parent = nullptr);
    ~AddAccountWindow() override;

    void setToken(const QString &token);
    // Selects the platform (PlatformType) in the combo box.
    void setPlatform(int type);

    QComboBox *platformCombo() const { return m_platformCombo; }
    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QPushButton *addButton() const { return m_addButton; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

signals:
    // The vendor took the account: whoever opened the dialog lists it and logs it in.
    void accountAttached(const QString &account, const QString &password, int type);

public slots:
    void onAddButtonClick();
    void exitMainWindow();
    void replyFinished(QNetworkReply *reply);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildWidgets();
    int currentType() const;
    void onLoginStep(Platform platform, SignInStep step, const LoginReply &reply);
    void onVendorReply(const QByteArray &body);
    void registerAccount(const QString &avatar, const QString &nickname, const QString &uid,
                         const QString &userweb);
    void showToast(const QString &text);
    void resetButton();

    QString m_token;
    TitleWidget *m_titleWidget = nullptr;
    QComboBox *m_platformCombo = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_addButton = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    NetworkCookie *m_cookieStore = nullptr;
};
