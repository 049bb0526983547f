#pragma once

#include "accounts/ListItemProtocol.h"
#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <functional>
#include <memory>

class LoginDriver;
struct LoginReply;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The platform session of one sub-account, without any widget: it logs the
// account in, reads nickname, user id and avatar, logs a Yyg account in again
// on every upkeep tick and asks the vendor to delete the account. Whoever
// shows the account listens to its signals.
//
// Cookie stores: the session and the windows that use a store as their cookie
// source share its ownership (cookieStore() hands out a CookieSource). A store
// stays a child of the session while the session lives and is installed on
// its managers with NetworkCookie::useOn, so no manager ever owns it. After a
// transport error the managers are replaced: the old ones are released once
// their replies are done, and their store with them unless a window holds it.
//
// A sign-in cut in transport (no reply, a broken one, a server error) is tried
// again after 5, 10, 20 s …, at most 5 minutes apart, until one gets through. A
// sign-in the platform refused (its credentials, a picture code) is never retried.
class AccountSession : public QObject
{
    Q_OBJECT

public:
    using ManagerFactory = std::function<QNetworkAccessManager *(QObject *parent)>;

    // The upkeep re-login period is 60 000 ms in the program; tests shorten it.
    // Without a factory the session makes plain managers.
    explicit AccountSession(int upkeepIntervalMs = 60000, ManagerFactory factory = {},
                            QObject *parent = nullptr);
    ~AccountSession() override;

    // Takes the record (with vendorUid 0) and logs the account in.
    void start(const SubAccount &record);
    // Takes a record as it is, without logging in.
    void adopt(const SubAccount &record);

    void platformLogin();
    // Replaces the managers and the store: after a transport error, or at start.
    void resetNetwork();
    // Asks the vendor to delete the account; deleted() follows the answer.
    void requestDeletion(const QString &token);

    const SubAccount &subAccount() const { return m_subAccount; }
    CookieSource cookieStore() const { return m_cookieStore; }
    NetworkCookie *store() const { return m_cookieStore.data(); }
    QNetworkAccessManager *manager() const { return m_manager; }
    // The verification-code challenge runs on this manager with the same store.
    QNetworkAccessManager *checkManager() const { return m_checkManager; }

    int upkeepInterval() const;
    bool isUpkeepRunning() const;
    void setUpkeepInterval(int ms);
    // Managers replaced after transport errors that still wait for a reply.
    int retiredManagerCount() const;

    // The wait before the n-th retry in a row (n from 1): 5 s, doubling, at most 5 minutes.
    static int retryDelayMs(int retry);
    // How long a retry really waits for a given delay; tests shorten it.
    void setRetryWait(std::function<int(int delayMs)> wait);
    bool isRetryPending() const;

    enum class Failure
    {
        Passport, // the passport refused the login; the hint says why
        Profile,  // no nickname on the profile page: a picture code holds the account
    };
    Q_ENUM(Failure)

signals:
    // Nickname and the text under it (the NetEase user id, the Yyg account).
    void profileRead(const QString &nickname, const QString &detail);
    void avatarLoaded(const QByteArray &picture);
    void signInFailed(AccountSession::Failure failure, const QString &message);
    // A sign-in was cut in transport; it is tried again after delayMs.
    void signInRetryScheduled(int delayMs);
    void deleted();
    // A reply of the challenge manager; the challenge's owner handles and releases it.
    void checkReplyFinished(QNetworkReply *reply);

public slots:
    void updateCookie();

private:
    void replyFinished(QNetworkReply *reply);
    void onLoginStep(SignInStep step, const LoginReply &reply);
    void requestAvatar();
    QNetworkAccessManager *makeManager();
    void retire(QNetworkAccessManager *manager);
    void scheduleRetry();

    SubAccount m_subAccount;
    std::unique_ptr<LoginDriver> m_login; // none for a type no platform has
    ManagerFactory m_factory;
    QSharedPointer<NetworkCookie> m_cookieStore;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkAccessManager *m_checkManager = nullptr;
    // Replaced managers that still finish a reply, each with the store it uses.
    struct Retired
    {
        QPointer<QNetworkAccessManager> manager;
        QSharedPointer<NetworkCookie> store;
    };
    QList<Retired> m_retired;
    QTimer *m_upkeepTimer = nullptr;
    QTimer *m_retryTimer = nullptr;
    std::function<int(int delayMs)> m_retryWait;
    int m_retriesInARow = 0;
};
