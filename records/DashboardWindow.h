#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"
#include "shell/chrome/DropShadowWidget.h"

class BalanceRecordWidget;
class BetWidget;
class BuyRecordWidget;
class HistoryWidget;
class LedgerRecorder;
class LedgerTab;
class LedgerSettler;
class QLabel;
class QTabWidget;
class RankingWidget;
class TitleWidget;
class WinRecordWidget;

// The account dashboard: a trend tab and five record tabs for one sub-account,
// or for a platform without one. It is keyed in openDashboards() by whoever
// opens it; closing it frees the key and deletes the window.
//
// Calling order: construct (no parent), setToken, then setupAnonymous or
// setupAccount once, then show.
class DashboardWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit DashboardWindow(QWidget *parent = nullptr);
    ~DashboardWindow() override;

    void setToken(const QString &token);
    // The vendor login whose purchases the ledger records.
    void setVendorUser(const QString &user);
    // A platform without sub-account; key is anonymousDashboardKey(type - 1).
    void setupAnonymous(int type, const QString &key);
    // A signed-in sub-account: a copy of its record, its list item's cookie
    // store as cookie source, and its key (the record's avatarUrl).
    void setupAccount(const SubAccount &record, const CookieSource &cookies, const QString &key);

    QString key() const { return m_key; }
    bool isAnonymous() const { return m_anonymous; }
    int platform() const { return m_platform; }
    const SubAccount &account() const { return m_account; }
    BetWidget *trendTab() const { return m_trendTab; }
    HistoryWidget *historyTab() const { return m_historyTab; }
    BuyRecordWidget *buyRecordTab() const { return m_buyRecordTab; }
    WinRecordWidget *winRecordTab() const { return m_winRecordTab; }
    BalanceRecordWidget *balanceRecordTab() const { return m_balanceRecordTab; }
    RankingWidget *rankingTab() const { return m_rankingTab; }
    LedgerRecorder *ledgerRecorder() const { return m_ledgerRecorder; }
    LedgerSettler *ledgerSettler() const { return m_ledgerSettler; }
    // "下单记录", after the six tabs of a signed-in sub-account.
    LedgerTab *ledgerTab() const { return m_ledgerTab; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QLabel *titleLabel() const { return m_titleLabel; }
    TitleWidget *titleBar() const { return m_titleBar; }

public slots:
    // Frees the key in openDashboards(), closes the window and deletes it later.
    void closeDashboard();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTabStyle();
    void addTabs(const QString &trendTitle);
    void releaseKey();

    TitleWidget *m_titleBar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    BetWidget *m_trendTab = nullptr;
    HistoryWidget *m_historyTab = nullptr;
    BuyRecordWidget *m_buyRecordTab = nullptr;
    WinRecordWidget *m_winRecordTab = nullptr;
    BalanceRecordWidget *m_balanceRecordTab = nullptr;
    RankingWidget *m_rankingTab = nullptr;
    LedgerRecorder *m_ledgerRecorder = nullptr;
    LedgerSettler *m_ledgerSettler = nullptr;
    LedgerTab *m_ledgerTab = nullptr;
    SubAccount m_account;
    QLabel *m_titleLabel = nullptr;
    QString m_token;
    bool m_anonymous = false;
    int m_platform = 0;
    QString m_key;
    bool m_keyReleased = false;
    CookieSource m_cookies;
};
