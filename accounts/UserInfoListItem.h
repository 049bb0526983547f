#pragma once

#include "accounts/AccountSession.h"
#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"

#include <QPixmap>
#include <QWidget>

class QLabel;
class QNetworkReply;

// One sub-account in the main window's list. The row shows what its
// AccountSession reports (nickname, user id or account, avatar, a failed
// login) and opens the picture-code challenge of a held NetEase account; the
// session does the talking to the platform.
class UserInfoListItem : public QWidget
{
    Q_OBJECT

public:
    explicit UserInfoListItem(QWidget *parent = nullptr);
    ~UserInfoListItem() override;

    // Takes the record (with vendorUid 0) and logs the account in.
    void setUserInfo(const SubAccount &record);
    // Shows a record as it is, without logging in (the dashboard's header).
    void showUserInfo(const SubAccount &record, const QPixmap &picture = QPixmap());

    // Asks the vendor to delete the account; deleteAccount follows the answer.
    void requestDeletion(const QString &token);
    // Sends a typed picture code for the current challenge (the challenge dialog calls it).
    void submitCheckCode(const QString &code);

    AccountSession *session() const { return m_session; }
    const SubAccount &subAccount() const { return m_session->subAccount(); }
    QPixmap avatarPicture() const { return m_avatar; }
    CookieSource cookieStore() const { return m_session->cookieStore(); }
    // The passport's id of the picture the challenge shows now.
    QString challengeId() const { return m_challengeId; }

    // The upkeep re-login period, 60 000 ms.
    void setUpkeepInterval(int ms) { m_session->setUpkeepInterval(ms); }
    int upkeepInterval() const { return m_session->upkeepInterval(); }
    bool isUpkeepRunning() const { return m_session->isUpkeepRunning(); }

    QLabel *avatarLabel() const { return m_avatarLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }

signals:
    // Emitted after every display update: a NetEase failure or a loaded avatar.
    void dataLoadComplete();
    void deleteAccount(const QString &account, int type, UserInfoListItem *item);

public slots:
    // The verification-code challenge's replies arrive here.
    void replyCheckFinished(QNetworkReply *reply);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A release over a NetEase item held up by a picture code opens the challenge.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildWidgets();
    // The row's accessible name (what it shows as name) and description (its login state).
    void tellReaders(const QString &state);
    void showProfile(const QString &nickname, const QString &detail);
    void showAvatar(const QByteArray &picture);
    void showFailure(AccountSession::Failure failure, const QString &message);

    AccountSession *m_session = nullptr;
    QPixmap m_avatar;

    QLabel *m_avatarLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_statusLabel = nullptr;

    // The verification-code challenge: the passport's id of the current
    // picture and the follow-up URL of its last answer.
    QString m_challengeId;
    QString m_gotoUrl;
};
