#pragma once

#include "accounts/Platform.h"
#include "accounts/SubAccount.h"
#include "shell/chrome/DropShadowWidget.h"
#include "signin/LoginHandOver.h"

#include <QAbstractSocket>
#include <QList>
#include <QModelIndex>
#include <QSystemTrayIcon>

class LoadingWidget;
class NoticeWidget;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTcpSocket;
class TitleWidget;
class UserInfoListItem;

// The window of the whole run after the vendor login: the user's name, the
// sub-account counts, the notice line and one list of sub-accounts per platform.
class MainWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Builds and shows the main window of a finished vendor login.
    static MainWindow *openFromLogin(const LoginHandOver &handOver);

    void setToken(const QString &token);
    void setVendorInfo(const QString &nickname, const QString &qq);
    void setNickname(const QString &name);
    // The accounts of each platform ("  小号数量:5  夺宝:2  云购:3"); a platform left out has none.
    void setCounts(const QMap<Platform, int> &counts);
    void addAccount(const QString &account, const QString &password, int type, int vendorUid,
                    const QString &nickname, int userWeb, const QString &vendorAvatar);

    QString token() const { return m_token; }
    const QList<SubAccount> &subAccounts() const { return m_subAccounts; }
    bool allLoaded() const { return m_allLoaded; }
    QListWidget *list(int tabIndex) const;
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *countsLabel() const { return m_countsLabel; }
    QPushButton *trendButton() const { return m_trendButton; }
    LoadingWidget *loadingWidget() const { return m_loadingWidget; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QTcpSocket *pushSocket() const { return m_pushSocket; }
    NoticeWidget *noticeWidget() const { return m_noticeWidget; }

signals:
    // A dashboard was asked for and its key registered: type and, for a
    // sub-account, its list item. The dashboard opens right after; closing it
    // frees the key.
    void dashboardRequested(int platformType, UserInfoListItem *item);

public slots:
    void exitMainWindow();
    void onDataLoadComplete();
    void onAddAccount();
    void onContextMenuPop(const QPoint &pos);
    void onDeleteAccount();
    void onRemoveAccount(const QString &account, int type, UserInfoListItem *p);
    void onUserDetail();
    void onTabChange(int index);
    void onBtnAnonymousClick();
    void iconIsActived(QSystemTrayIcon::ActivationReason reason);
    void showSystemMessage(const QString &message);
    void showSettingWidget();
    void onTcpServerConnected();
    void onTcpServerReadyRead();
    void onTcpServerError(QAbstractSocket::SocketError error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildWidgets();
    void openItemDashboard(QListWidget *list, const QModelIndex &index);
    void tellListOf(QListWidget *list, UserInfoListItem *item);
    QListWidget *listOf(Platform platform) const { return list(platformInfo(platform).tabIndex); }

    QString m_nickname;
    QString m_qq;
    QString m_token;
    QList<SubAccount> m_subAccounts;
    int m_loadedCount = 0;
    bool m_allLoaded = false;

    TitleWidget *m_titleWidget = nullptr;
    QLabel *m_nameLabel = nullptr;
    QString m_name; // as announced on the push channel
    QPushButton *m_userInfoButton = nullptr;
    QLabel *m_countsLabel = nullptr;
    NoticeWidget *m_noticeWidget = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QList<QListWidget *> m_lists; // of each platform's accounts, by its tab index
    QPushButton *m_trendButton = nullptr;
    QPushButton *m_addAccountButton = nullptr;
    LoadingWidget *m_loadingWidget = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTcpSocket *m_pushSocket = nullptr;
};
