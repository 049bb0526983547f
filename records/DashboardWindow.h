#pragma once

#include "accounts/DashboardContext.h"
#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"
#include "shell/chrome/DropShadowWidget.h"
#include "shell/core/OpenDashboards.h"

#include <QVector>

#include <functional>
#include <memory>

class BalanceRecordWidget;
class BetWidget;
class BuyRecordWidget;
class HistoryWidget;
class LedgerRecorder;
class LedgerSettler;
class LedgerTab;
class ProfitRun;
class QLabel;
class QTabWidget;
class RankingWidget;
class SpendingTally;
class TitleWidget;
class WinRecordWidget;

// The account dashboard: a trend tab, five record tabs and, for a sub-account, its
// purchase ledger ("下单记录"), for one sub-account or for a platform without one. Its opener
// claims its key in openDashboards() and hands the holder over; closing the dashboard frees the key
// and deletes the window.
//
// Calling order: construct (no parent), setup once, then show.
class DashboardWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit DashboardWindow(QWidget *parent = nullptr);
    ~DashboardWindow() override;

    // Captions the window for the context's platform and sub-account, lists the tabs that
    // have a title and hands each of them the context, in tab order. An anonymous
    // dashboard works on an empty cookie store of its own.
    void setup(const DashboardContext &context, DashboardKey key = DashboardKey());

    // The token for the set-ups below.
    void setToken(const QString &token);
    // The vendor login whose purchases the ledger records.
    void setVendorUser(const QString &user);
    // A platform without sub-account; its opener put key (anonymousDashboardKey(type - 1))
    // into openDashboards().
    void setupAnonymous(int type, const QString &key);
    // A signed-in sub-account: a copy of its record, its list item's cookie store as
    // cookie source, and the key (the record's avatarUrl) its opener put into openDashboards().
    void setupAccount(const SubAccount &record, const CookieSource &cookies, const QString &key);

    QString key() const { return m_key.key(); }
    bool isAnonymous() const { return m_anonymous; }
    int platform() const { return m_context.platform; }
    const SubAccount &account() const { return m_account; }
    BetWidget *trendTab() const { return m_trendTab; }
    // The other tabs are built the first time they are needed: when their page is chosen,
    // or here. Until then the tab bar holds an empty page under their caption.
    HistoryWidget *historyTab();
    BuyRecordWidget *buyRecordTab();
    WinRecordWidget *winRecordTab();
    BalanceRecordWidget *balanceRecordTab();
    RankingWidget *rankingTab();
    LedgerTab *ledgerTab();
    // Where each tab is listed, in screen order.
    enum ListedAt
    {
        TrendAt,
        HistoryAt,
        BuysAt,
        WinsAt,
        ProfitAt,
        RankingAt,
        LedgerAt,
    };
    // Whether the tab listed at `at` exists yet.
    bool isTabBuilt(ListedAt at) const { return m_tabs.value(at).tab != nullptr; }
    LedgerRecorder *ledgerRecorder() const { return m_ledgerRecorder; }
    LedgerSettler *ledgerSettler() const { return m_ledgerSettler; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QLabel *titleLabel() const { return m_titleLabel; }
    TitleWidget *titleBar() const { return m_titleBar; }

public slots:
    // Frees the key in openDashboards(), closes the window and deletes it later.
    void closeDashboard();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTabStyle();
    // The rules' limits, the ledger's held lines and the settler, for a sub-account.
    void setupSpending();
    // Lists a tab, in its order on screen.
    template <class Tab> Tab *listTab(Tab *tab)
    {
        ListedTab listed;
        listed.widget = tab;
        listed.tab = tab;
        m_tabs.append(listed);
        return tab;
    }
    // Lists a tab built when first needed, by `make` (by default a plain one in the tab
    // widget), into slot. Its caption is Tab::tabTitle's. `unbuilt` takes the context at the
    // set-up if the tab does not exist by then.
    template <class Tab>
    void listLazyTab(Tab *&slot, std::function<Tab *()> make = {},
                     std::function<void(const DashboardContext &)> unbuilt = {})
    {
        ListedTab listed;
        listed.caption = &Tab::tabTitle;
        listed.make = [this, &slot, make]() -> QWidget * {
            slot = make ? make() : new Tab(m_tabWidget);
            return slot;
        };
        listed.unbuilt = std::move(unbuilt);
        m_tabs.append(listed);
    }
    // Builds the listed tab at index if it is not yet, hands it the context once set up and
    // puts it in the place of its stand-in page.
    void buildTab(int index);
    template <class Tab> Tab *built(int index, Tab *&slot)
    {
        buildTab(index);
        return slot;
    }
    // The listed tab whose stand-in is the page at pageIndex; -1 for a built tab's page.
    int standInAt(int pageIndex) const;
    struct ListedTab
    {
        QWidget *widget = nullptr; // the tab, once built
        DashboardTab *tab = nullptr;
        QString (*caption)(const DashboardContext &) = nullptr; // of a tab built when needed
        std::function<QWidget *()> make;                        // builds it
        std::function<void(const DashboardContext &)> unbuilt;  // its set-up before it is built
        QWidget *standIn = nullptr; // its empty page in the tab bar until it is built
    };

    TitleWidget *m_titleBar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    BetWidget *m_trendTab = nullptr;
    HistoryWidget *m_historyTab = nullptr;
    BuyRecordWidget *m_buyRecordTab = nullptr;
    WinRecordWidget *m_winRecordTab = nullptr;
    BalanceRecordWidget *m_balanceRecordTab = nullptr;
    RankingWidget *m_rankingTab = nullptr;
    LedgerTab *m_ledgerTab = nullptr;
    LedgerRecorder *m_ledgerRecorder = nullptr;
    LedgerSettler *m_ledgerSettler = nullptr;
    // The profit tab's run, there before the tab: it reads the sale prices at the set-up.
    ProfitRun *m_profitRun = nullptr;
    bool m_setUp = false;
    // What the sub-account spent and won, for the rules' limits: read once, then kept.
    std::unique_ptr<SpendingTally> m_spending;
    QVector<ListedTab> m_tabs;
    SubAccount m_account;
    QLabel *m_titleLabel = nullptr;
    bool m_anonymous = false;
    DashboardContext m_context;
    DashboardKey m_key;
};
