#pragma once

#include "shell/chrome/DropShadowWidget.h"

class CheckCodeWidget;
class QFormLayout;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class TitleWidget;

// What the registration and the password reset forms share: the user is known
// by his mobile number, gets an SMS code sent to it, proves he is no robot with
// the local picture code and types a password twice. The derived window adds
// its own rows and decides what the submit button sends.
class PhoneFormWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr int kCountdownIntervalMs = 1000;

    QLineEdit *phoneEdit() const { return m_phoneEdit; }
    QLineEdit *pictureCodeEdit() const { return m_pictureCodeEdit; }
    CheckCodeWidget *checkCodeWidget() const { return m_checkCodeWidget; }
    QLineEdit *smsCodeEdit() const { return m_smsCodeEdit; }
    QPushButton *smsButton() const { return m_smsButton; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *confirmEdit() const { return m_confirmEdit; }
    QPushButton *submitButton() const { return m_submitButton; }
    TitleWidget *titleWidget() const { return m_titleWidget; }
    int countdown() const { return m_countdown; }
    // The resend clock, so a test need not wait real seconds.
    QTimer *countdownTimer() const { return m_countdownTimer; }

public slots:
    void onGetSMSCode();
    void onRegButtonClick();
    void replyFinished(QNetworkReply *reply);
    void updateUI();
    void exitMainWindow();

protected:
    PhoneFormWindow(const QString &submitCaption, QWidget *parent);

    // Every check has passed: send the form (or say why nothing can be sent).
    virtual void submit() = 0;

    QFormLayout *formLayout() const { return m_formLayout; }
    QNetworkAccessManager *manager() const { return m_manager; }
    // A one-line edit of the form's height, added as a labelled row.
    QLineEdit *addEditRow(const QString &label);
    // The system's message box, non-blocking, then the focus to the field to fix.
    void showSystemMessage(const QString &text, QWidget *focusField = nullptr);
    void showToast(const QString &text);
    // Disables the submit button until the reply says how it went.
    void post(const QString &url, const QByteArray &body);

    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget;
    QFormLayout *m_formLayout;
    QLineEdit *m_phoneEdit = nullptr;
    QLineEdit *m_pictureCodeEdit = nullptr;
    CheckCodeWidget *m_checkCodeWidget;
    QLineEdit *m_smsCodeEdit = nullptr;
    QPushButton *m_smsButton;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    QPushButton *m_submitButton;
    int m_countdown = kCountdownSeconds;
    QTimer *m_countdownTimer;
    QNetworkAccessManager *m_manager;
};
