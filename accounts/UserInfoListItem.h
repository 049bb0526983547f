#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"

#include <QList>
#include <QPixmap>
#include <QSharedPointer>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One sub-account in the main window's list, and that account's platform
// client: it logs the account in, reads nickname, user id and avatar, logs a
// Yyg account in again every minute and asks the vendor to delete the account.
//
// Cookie stores: the item and the windows that use a store as their cookie
// source share its ownership (cookieStore() hands out a CookieSource). A store
// stays a child of the item while the item lives and is installed on the
// item's managers with NetworkCookie::useOn, so no manager ever owns it. When
// the network is reset the replaced store is kept until the item goes, because
// the old managers still point at it. When the item goes, a store nobody else
// holds dies with it; a store a dashboard still holds is let go of and lives
// on, parentless, until its last holder drops it.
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

    void platformLogin();
    // New managers and a new, empty store; with reset, the old managers are
    // disconnected from the item first.
    void resetNetwork(bool reset);
    // Asks the vendor to delete the account; deleteAccount follows the answer.
    void requestDeletion(const QString &token);
    // Sends a typed picture code for the current challenge (the challenge dialog calls it).
    void submitCheckCode(const QString &code);

    const SubAccount &subAccount() const { return m_subAccount; }
    QPixmap avatarPicture() const { return m_avatar; }
    CookieSource cookieStore() const { return m_cookieStore; }
    // The passport's id of the picture the challenge shows now.
    QString challengeId() const { return m_challengeId; }

    // The upkeep re-login period, 60 000 ms.
    void setUpkeepInterval(int ms);
    int upkeepInterval() const;
    bool isUpkeepRunning() const;

    QLabel *avatarLabel() const { return m_avatarLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }

signals:
    // Emitted after every display update: a NetEase failure or a loaded avatar.
    void dataLoadComplete();
    void deleteAccount(const QString &account, int type, UserInfoListItem *item);

public slots:
    void replyFinished(QNetworkReply *reply);
    // The verification-code challenge's replies arrive here.
    void replyCheckFinished(QNetworkReply *reply);
    void updateCookie();

protected:
    void paintEvent(QPaintEvent *event) override;
    // A release over a NetEase item held up by a picture code opens the challenge.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildWidgets();
    void onPassportReply(const QByteArray &body);
    void onProfileReply(const QByteArray &body, const QString &redirect);
    void onAvatarReply(const QByteArray &body);
    void onYygLoginReply(QNetworkReply *reply, const QByteArray &body);
    void onYygLoginInfoReply(const QByteArray &body);
    void showFailure(const QString &message, const QString &styleSheet);
    void requestAvatar();

    SubAccount m_subAccount;
    QSharedPointer<NetworkCookie> m_cookieStore;
    // Stores replaced by a network reset: the item's old managers still use them.
    QList<QSharedPointer<NetworkCookie>> m_retiredStores;
    QPixmap m_avatar;

    QLabel *m_avatarLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_statusLabel = nullptr;

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkAccessManager *m_checkManager = nullptr;
    QTimer *m_upkeepTimer = nullptr;

    // The verification-code challenge: the passport's id of the current
    // picture and the follow-up URL of its last answer.
    QString m_challengeId;
    QString m_gotoUrl;
};
