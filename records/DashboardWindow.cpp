#include "records/DashboardWindow.h"

#include "accounts/Platform.h"
#include "records/BalanceRecordWidget.h"
#include "records/HistoryWidget.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ConfigFile.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/ToastWidget.h"
#include "trend/BetWidget.h"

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
    m_trendTab = new BetWidget(m_tabWidget);
    m_historyTab = new HistoryWidget(m_tabWidget);
    m_buyRecordTab = new BuyRecordWidget(m_tabWidget);
    m_winRecordTab = new WinRecordWidget(m_tabWidget);
    m_balanceRecordTab = new BalanceRecordWidget(m_tabWidget);
    m_rankingTab = new RankingWidget(m_tabWidget);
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
    releaseKey();
    qDebug() << "DashboardWindow::~DashboardWindow()";
}

void DashboardWindow::setToken(const QString &token)
{
    m_token = token;
}

void DashboardWindow::applyTabStyle()
{
    m_tabWidget->setStyleSheet(
        m_tabWidget->styleSheet() +
        QStringLiteral(
            "QTabBar::tab{min-width:130px;max-width:120px;min-height:36px;font: 75 "
            "10pt \"微软雅黑\";background:#ededed;color:#324c5f;}"
            "QTabWidget::pane{border:none;}"
            "QTabWidget::tab-bar{ alignment:left; padding:5px;}"
            "QTabBar::tab:hover{color:#e64b1a;}"
            "QTabBar::tab:selected{border-color: #fffaf7;background:#fffaf7;color:#e64b1a;}"));
}

void DashboardWindow::addTabs(const QString &trendTitle)
{
    if (!trendTitle.isEmpty())
        m_tabWidget->addTab(m_trendTab, trendTitle);
    m_tabWidget->addTab(m_historyTab, QStringLiteral("历史开奖"));
    m_tabWidget->addTab(m_buyRecordTab, QStringLiteral("购买记录"));
    m_tabWidget->addTab(m_winRecordTab, QStringLiteral("获奖记录"));
    m_tabWidget->addTab(m_balanceRecordTab, QStringLiteral("盈亏分析"));
    m_tabWidget->addTab(m_rankingTab, QStringLiteral("排行榜"));
}

void DashboardWindow::setupAnonymous(int type, const QString &key)
{
    m_key = key;
    m_anonymous = true;
    auto *toast = new ToastWidget(this);
    m_platform = type;
    QString trendTitle;
    if (const std::optional<Platform> platform = platformFromType(type)) {
        const PlatformInfo &info = platformInfo(*platform);
        m_titleLabel->setText(info.shortName + QStringLiteral("：未登录小号"));
        toast->showMessage(
            QStringLiteral("需要使用完整功能，请先添加您的%1小号").arg(info.shortName));
        trendTitle = info.trendTitle;
    }
    applyTabStyle();
    addTabs(trendTitle);
    m_titleLabel->setStyleSheet(QStringLiteral("color:red;"));
    setWindowTitle(m_titleLabel->text());

    // The platform's session of nobody: an empty store.
    m_cookies = QSharedPointer<NetworkCookie>::create();
    m_historyTab->setType(type);
    m_trendTab->setUserID(0);
    m_trendTab->setType(type);
    m_trendTab->setCookieStore(m_cookies);
    m_buyRecordTab->setType(type);
    m_buyRecordTab->setUserID(0);
    m_buyRecordTab->setCookieSource(m_cookies);
    m_balanceRecordTab->setType(type);
    m_balanceRecordTab->setCookieSource(m_cookies);
    m_balanceRecordTab->setToken(m_token);
    m_balanceRecordTab->setUserID(0);
    m_winRecordTab->setType(type);
    m_winRecordTab->setUserID(0);
    m_winRecordTab->setCookieSource(m_cookies);
    m_rankingTab->setType(type);
}

void DashboardWindow::setupAccount(const SubAccount &record, const CookieSource &cookies,
                                   const QString &key)
{
    m_key = key;
    applyTabStyle();
    m_account = record;
    m_cookies = cookies;
    m_platform = record.type;
    QString trendTitle;
    if (const std::optional<Platform> platform = record.platform()) {
        const PlatformInfo &info = platformInfo(*platform);
        m_titleLabel->setText(info.shortName + QStringLiteral("：") + record.nickname);
        trendTitle = info.trendTitle;
    }
    addTabs(trendTitle);
    setWindowTitle(m_titleLabel->text());

    m_trendTab->setUserID(record.uid);
    m_trendTab->setCookieStore(cookies);
    m_trendTab->setType(m_platform);
    m_trendTab->setAccountInfo(record.account, record.nickname);
    m_historyTab->setType(m_platform);
    m_buyRecordTab->setType(m_platform);
    m_buyRecordTab->setCookieSource(cookies);
    m_buyRecordTab->setUserID(record.uid);
    m_balanceRecordTab->setType(m_platform);
    m_balanceRecordTab->setCookieSource(cookies);
    m_balanceRecordTab->setToken(m_token);
    m_balanceRecordTab->setUserID(record.uid);
    m_balanceRecordTab->setUserName(record.nickname);
    m_balanceRecordTab->requestSalePrices();
    m_winRecordTab->setCookieSource(cookies);
    m_winRecordTab->setType(m_platform);
    m_winRecordTab->setUserID(record.uid);
    m_rankingTab->setType(m_platform);
}

void DashboardWindow::releaseKey()
{
    if (m_keyReleased)
        return;
    m_keyReleased = true;
    // Only the first matching entry goes; a missing key is ignored.
    const int at = openDashboards().indexOf(m_key);
    if (!m_key.isEmpty() && at >= 0)
        openDashboards().removeAt(at);
}

void DashboardWindow::closeDashboard()
{
    releaseKey();
    close();
    deleteLater();
}

void DashboardWindow::reject()
{
    // Escape would only hide the dialog and keep its key: the main window could never exit.
    closeDashboard();
}

void DashboardWindow::closeEvent(QCloseEvent *event)
{
    releaseKey();
    deleteLater();
    DropShadowWidget::closeEvent(event);
}

void DashboardWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(237, 237, 237));
    painter.drawRect(6, 36, width() - 12, height() - 42);
    painter.setBrush(Qt::white);
    painter.drawRect(6, 72, width() - 12, 1);
    const std::optional<Platform> platform = platformFromType(m_platform);
    paintTitleStrip(painter, platform ? QColor(QRgb(platformInfo(*platform).titleColour))
                                      : QColor(Qt::gray));
}
