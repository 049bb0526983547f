#include "records/DashboardWindow.h"

#include "accounts/Platform.h"
#include "records/BalanceRecordWidget.h"
#include "records/HistoryWidget.h"
#include "records/LedgerSettler.h"
#include "records/LedgerTab.h"
#include "records/ProfitRun.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ChinaTime.h"
#include "shell/core/ClientClock.h"
#include "shell/core/ConfigFile.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/ToastWidget.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/LedgerRecorder.h"
#include "trend/LedgerStore.h"
#include "trend/SpendingLimits.h"
#include "trend/TrendTracker.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

DashboardWindow::DashboardWindow(QWidget *parent) : DropShadowWidget(parent)
{
    qDebug() << "DashboardWindow";
    if (ConfigFile::topAlways(*ConfigFile::open()))
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setFixedSize(998, 690);

    m_titleBar = new TitleWidget(this);
    m_titleBar->setButtonStyle(2);
    m_titleBar->setFixedHeight(36);
    m_tabWidget = new QTabWidget(this);
    // A dashboard costs what its trend tab costs until another tab is opened: people
    // watching many goods at once keep many dashboards open.
    m_trendTab = listTab(new BetWidget(m_tabWidget));
    // Both tabs keep the drawn periods they list for the backtest.
    m_trendTab->tracker()->setPeriodStore(LedgerStore::shared());
    listLazyTab<HistoryWidget>(m_historyTab, [this] {
        auto *tab = new HistoryWidget(m_tabWidget);
        tab->setPeriodStore(LedgerStore::shared());
        return tab;
    });
    listLazyTab(m_buyRecordTab);
    listLazyTab(m_winRecordTab);
    // The profit tab's run reads the stored sale prices right after the set-up.
    m_profitRun = new ProfitRun(this);
    listLazyTab<BalanceRecordWidget>(
        m_balanceRecordTab, [this] { return new BalanceRecordWidget(m_tabWidget, m_profitRun); },
        [this](const DashboardContext &context) { m_profitRun->setup(context); });
    listLazyTab(m_rankingTab);
    listLazyTab<LedgerTab>(m_ledgerTab, [this] {
        auto *tab = new LedgerTab(m_tabWidget);
        tab->setStore(LedgerStore::shared());
        return tab;
    });
    // A press on a tab builds it before the tab bar shows the page, so no empty page is drawn;
    // a page chosen otherwise (the keyboard) is built once the choice has been handled.
    connect(m_tabWidget, &QTabWidget::tabBarClicked, this, [this](int pageIndex) {
        const int listedAt = standInAt(pageIndex);
        if (listedAt >= 0)
            buildTab(listedAt);
    });
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this](int pageIndex) {
        const int listedAt = standInAt(pageIndex);
        if (listedAt >= 0)
            QMetaObject::invokeMethod(
                this, [this, listedAt] { buildTab(listedAt); }, Qt::QueuedConnection);
    });
    m_ledgerRecorder = new LedgerRecorder(LedgerStore::shared(), m_trendTab->purchaser(),
                                          m_trendTab->tracker(), this);
    m_ledgerSettler = new LedgerSettler(LedgerStore::shared(), this);
    connect(m_ledgerRecorder, &LedgerRecorder::unknownOutcome, m_ledgerSettler,
            &LedgerSettler::settle);
    // The caption sits at the right end of the tab row, sized from its text, so it covers no
    // control of the tabs below and never takes their presses.
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText); // holds the platform nickname
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tabWidget->setCornerWidget(m_titleLabel, Qt::TopRightCorner);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(6, 0, 6, 0);
    tabRow->addWidget(m_tabWidget);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->addWidget(m_titleBar);
    mainLayout->addSpacing(-10);
    mainLayout->addLayout(tabRow);
    mainLayout->addStretch();
    mainLayout->setSpacing(0);

    connect(m_titleBar->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_titleBar->closeButton(), &QPushButton::clicked, this,
            &DashboardWindow::closeDashboard);
    setWindowIcon(QIcon(QStringLiteral(":icon/ico")));
}

DashboardWindow::~DashboardWindow()
{
    qDebug() << "DashboardWindow::~DashboardWindow()";
}

// Only m_context changes here. The tabs receive the context in setup(), so a token set after that
// does not reach them from here.
void DashboardWindow::setToken(const QString &token)
{
    m_context.token = token;
}

void DashboardWindow::setVendorUser(const QString &user)
{
    m_ledgerRecorder->setVendorUser(user);
}

// The rules are appended to the sheet the tab widget already has, so existing rules stay in force
// unless these override them.
void DashboardWindow::applyTabStyle()
{
    // 110 px a tab: all seven tabs fit beside the caption, none behind scroll arrows.
    m_tabWidget->setStyleSheet(
        m_tabWidget->styleSheet() +
        QStringLiteral(
            "QTabBar::tab{min-width:110px;max-width:120px;min-height:36px;font: 75 "
            "10pt \"微软雅黑\";background:#ededed;color:#324c5f;}"
            "QTabWidget::pane{border:none;}"
            "QTabWidget::tab-bar{ alignment:left; padding:5px;}"
            "QTabBar::tab:hover{color:#e64b1a;}"
            "QTabBar::tab:selected{border-color: #fffaf7;background:#fffaf7;color:#e64b1a;}"));
}

void DashboardWindow::setup(const DashboardContext &context, DashboardKey key)
{
    m_key = std::move(key);
    m_context = context;
    m_anonymous = context.anonymous;
    if (m_anonymous) {
        // The platform's session of nobody: an empty store.
        m_context.cookies = QSharedPointer<NetworkCookie>::create();
    } else {
        m_account.type = context.platform;
        m_account.uid = context.userId;
        m_account.account = context.account;
        m_account.nickname = context.nickname;
    }
    applyTabStyle();
    if (const std::optional<Platform> platform = platformFromType(m_context.platform)) {
        const PlatformInfo &info = platformInfo(*platform);
        m_titleLabel->setText(info.shortName + QStringLiteral("：") +
                              (m_anonymous ? QStringLiteral("未登录小号") : context.nickname));
        if (m_anonymous)
            (new ToastWidget(this))
                ->showMessage(
                    QStringLiteral("需要使用完整功能，请先添加您的%1小号").arg(info.shortName));
        m_context.trendTitle = info.trendTitle;
    }
    for (ListedTab &listed : m_tabs) {
        const QString title = listed.tab ? listed.tab->title(m_context) : listed.caption(m_context);
        if (title.isEmpty()) {
            if (listed.widget)
                // Not a page: left shown, the child would lie over the tab bar.
                listed.widget->hide();
        } else if (listed.widget) {
            m_tabWidget->addTab(listed.widget, title);
        } else {
            listed.standIn = new QWidget;
            m_tabWidget->addTab(listed.standIn, title);
        }
    }
    if (m_anonymous)
        m_titleLabel->setStyleSheet(QStringLiteral("color:red;"));
    setWindowTitle(m_titleLabel->text());
    m_setUp = true;
    for (const ListedTab &listed : qAsConst(m_tabs)) {
        if (listed.tab)
            listed.tab->setup(m_context);
        else if (listed.unbuilt)
            listed.unbuilt(m_context);
    }
    if (!m_anonymous)
        setupSpending();
}

HistoryWidget *DashboardWindow::historyTab()
{
    return built(HistoryAt, m_historyTab);
}

BuyRecordWidget *DashboardWindow::buyRecordTab()
{
    return built(BuysAt, m_buyRecordTab);
}

WinRecordWidget *DashboardWindow::winRecordTab()
{
    return built(WinsAt, m_winRecordTab);
}

BalanceRecordWidget *DashboardWindow::balanceRecordTab()
{
    return built(ProfitAt, m_balanceRecordTab);
}

RankingWidget *DashboardWindow::rankingTab()
{
    return built(RankingAt, m_rankingTab);
}

LedgerTab *DashboardWindow::ledgerTab()
{
    return built(LedgerAt, m_ledgerTab);
}

void DashboardWindow::buildTab(int index)
{
    ListedTab &listed = m_tabs[index];
    if (listed.tab)
        return;
    listed.widget = listed.make();
    listed.tab = dynamic_cast<DashboardTab *>(listed.widget);
    if (!m_setUp)
        return; // the set-up lists it and hands it the context
    listed.tab->setup(m_context);
    if (!listed.standIn) {
        listed.widget->hide(); // not listed: it would lie over the tab bar
        return;
    }
    // The tab takes its stand-in's place and, if the stand-in was showing, shows.
    const int at = m_tabWidget->indexOf(listed.standIn);
    const bool showing = m_tabWidget->currentIndex() == at;
    {
        // The tab bar's choice moves while the pages swap: nobody hears of it.
        const QSignalBlocker quiet(m_tabWidget);
        m_tabWidget->insertTab(at, listed.widget, m_tabWidget->tabText(at));
        if (showing)
            m_tabWidget->setCurrentIndex(at); // before the stand-in goes, so no other page shows
        m_tabWidget->removeTab(at + 1);
    }
    listed.standIn->deleteLater();
    listed.standIn = nullptr;
}

int DashboardWindow::standInAt(int pageIndex) const
{
    QWidget *page = m_tabWidget->widget(pageIndex);
    for (int index = 0; page && index < m_tabs.size(); ++index) {
        if (m_tabs.at(index).standIn == page)
            return index;
    }
    return -1;
}

// The order matters: the sums are loaded and the signals connected first, then the settler learns
// whose records to read, and only then is it given old attempts, since it can send its first
// request at once.
void DashboardWindow::setupSpending()
{
    LedgerStore *store = LedgerStore::shared();
    // The limits read sums kept in memory: the ledger is read once, here, and every row
    // queued for it afterwards (start, outcome, hold, settlement, draw) updates them.
    m_spending = std::make_unique<SpendingTally>();
    // One starting time serves both the sums and the list of undrawn purchases at the end, so both
    // reach back equally far.
    const qint64 drawsSinceMs = ClientClock::nowMs() - LedgerStore::kDrawWatchMs;
    if (!m_spending->load(store->path(), m_context.platform, m_context.account, drawsSinceMs))
        qWarning() << "DashboardWindow: the ledger's spending could not be read";
    auto note = [this](const LedgerAttempt &attempt) { m_spending->note(attempt); };
    connect(m_ledgerRecorder, &LedgerRecorder::changed, this, note);
    connect(m_ledgerSettler, &LedgerSettler::settled, this, note);
    connect(m_ledgerSettler, &LedgerSettler::drawn, this, note);
    AutoBuyer *buyer = m_trendTab->autoBuyer();
    buyer->loadLimits();
    // The function is evaluated each time the buyer asks. The day in China and the start of the
    // stop-loss are therefore current at each check, even when the window stays open past
    // midnight.
    buyer->setSpending([this, buyer] {
        return m_spending->soFar(ChinaTime::today(), buyer->limits().stopLossSince);
    });
    connect(buyer, &AutoBuyer::heldBack, m_ledgerRecorder, &LedgerRecorder::recordHeld);
    // Wins count against the stop-loss once the draw list names this sub-account.
    connect(m_ledgerRecorder, &LedgerRecorder::recorded, m_ledgerSettler,
            &LedgerSettler::watchDraw);

    // These four come before any settle() or watchDraw(): without a user ID or platform no look
    // starts, and without a nickname watchDraw() drops the purchase instead of queueing it.
    m_ledgerSettler->setType(m_context.platform);
    m_ledgerSettler->setUserID(m_context.userId);
    m_ledgerSettler->setNickname(m_context.nickname);
    m_ledgerSettler->setCookieSource(m_context.cookies);
    // Unknown outcomes and draws of an earlier run are looked at again.
    for (const LedgerAttempt &open :
         LedgerStore::openUnknowns(store->path(), m_context.platform, m_context.account))
        m_ledgerSettler->settle(open);
    // Queued behind the unknown outcomes, so those get their first look earlier.
    for (const LedgerAttempt &bought : LedgerStore::undrawnPurchases(
             store->path(), m_context.platform, m_context.account, drawsSinceMs))
        m_ledgerSettler->watchDraw(bought);
}

void DashboardWindow::setupAnonymous(int type, const QString &key)
{
    setup(DashboardContext::anonymousOn(type, m_context.token), DashboardKey::adopt(key));
}

// The whole record is copied first because setup() writes only its type, uid, account and
// nickname; the other fields reach m_account only through this line.
void DashboardWindow::setupAccount(const SubAccount &record, const CookieSource &cookies,
                                   const QString &key)
{
    m_account = record;
    setup(DashboardContext::ofAccount(record, cookies, m_context.token), DashboardKey::adopt(key));
}

void DashboardWindow::closeDashboard()
{
    // The close event frees the key.
    close();
    // closeEvent() asks for the deletion too. Qt deletes the object once, however often
    // deleteLater() was called.
    deleteLater();
}

void DashboardWindow::reject()
{
    // Escape would only hide the dialog and keep its key: the main window could never exit.
    closeDashboard();
}

// Closing through the window system arrives here without passing closeDashboard(), so the key is
// released here. Waiting for the destructor would keep it taken until the event loop carries out
// the deletion.
void DashboardWindow::closeEvent(QCloseEvent *event)
{
    m_key.release();
    deleteLater();
    DropShadowWidget::closeEvent(event);
}

void DashboardWindow::showEvent(QShowEvent *event)
{
    DropShadowWidget::showEvent(event);
    // The window has a fixed size, and the tabs have been laid out in it by now: the trend tab
    // keeps its size. Its labels change on every watch reply; with the tab's size fixed, the
    // layouts this asks for end at the tab instead of reaching the tab widget, which paints
    // all of itself, and the title bar below it, each time it is laid out.
    if (m_tabWidget->indexOf(m_trendTab) >= 0)
        m_trendTab->setFixedSize(m_trendTab->size());
}

// Painted from back to front: shadow, grey body, white line, title strip. At 998 x 690 the body is
// 986 x 648 and starts at (6, 36), so it ends at x 992 and y 684 and leaves 6 px for the shadow at
// the sides and bottom. The line at y 72 lies one 36 px tab height below the 36 px title bar.
void DashboardWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(237, 237, 237));
    painter.drawRect(6, 36, width() - 12, height() - 42);
    painter.setBrush(Qt::white);
    painter.drawRect(6, 72, width() - 12, 1);
    const std::optional<Platform> platform = platformFromType(m_context.platform);
    paintTitleStrip(painter, platform ? QColor(QRgb(platformInfo(*platform).titleColour))
                                      : QColor(Qt::gray));
}
