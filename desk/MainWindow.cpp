#include "desk/MainWindow.h"

#include "records/DashboardWindow.h"

#include "accounts/UserInfoListItem.h"
#include "accounts/add/AddAccountWindow.h"
#include "desk/notice/NoticeWidget.h"
#include "desk/push/PushProtocol.h"
#include "desk/settings/SettingWidget.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/LoadingWidget.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "signin/registration/RegAndModifyWindow.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

const QString kProductName = QStringLiteral("Vantrel夺宝助手");

// Shows a modal question and returns true only if it was accepted; closing the box in another way
// counts as no. exec() runs a nested event loop, so other slots can run before this returns and
// callers must not rely on raw pointers they held beforehand.
bool askUser(const QString &text)
{
    MsgBox box;
    box.setInfo(QStringLiteral("系统提示"), text,
                QPixmap(QStringLiteral(":/systembutton/attention")), false);
    box.setModal(true);
    return box.exec() == QDialog::Accepted;
}

} // namespace

// buildWidgets() has to run first because the connections below use its widgets. Adding the first
// tab makes the tab widget emit currentChanged, and onTabChange writes to m_trendButton, which
// does not exist yet at that point, so the signal is connected only afterwards.
MainWindow::MainWindow(QWidget *parent) : DropShadowWidget(parent)
{
    buildWidgets();

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChange);
    // Each lambda captures its own list, since a model index gives a row number but the slot also
    // needs the list that row belongs to.
    for (QListWidget *list : qAsConst(m_lists)) {
        connect(list, &QListWidget::doubleClicked, this,
                [this, list](const QModelIndex &index) { openItemDashboard(list, index); });
    }
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::iconIsActived);
    connect(m_noticeWidget, &NoticeWidget::showSystemNotice, this, &MainWindow::showSystemMessage);

    // The socket is only created and wired here; the connection itself is started by setNickname,
    // once there is a name to announce.
    m_pushSocket = new QTcpSocket(this);
    connect(m_pushSocket, &QTcpSocket::connected, this, &MainWindow::onTcpServerConnected);
    connect(m_pushSocket, &QTcpSocket::readyRead, this, &MainWindow::onTcpServerReadyRead);
    connect(m_pushSocket, &QAbstractSocket::errorOccurred, this, &MainWindow::onTcpServerError);
}

MainWindow::~MainWindow()
{
    qDebug() << "MainWindow::~MainWindow()";
}

void MainWindow::buildWidgets()
{
    // The size is set before anything else because the trend button and the loading overlay below
    // take their geometry from width() and height() while being built.
    resize(292, 724);
    setWindowTitle(kProductName);
    setWindowIconText(kProductName);
    setWindowIcon(QIcon(QStringLiteral(":icon/ico")));

    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    m_titleWidget->showSettingButton(true);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this, &MainWindow::exitMainWindow);
    connect(m_titleWidget->settingButton(), &QPushButton::clicked, this,
            &MainWindow::showSettingWidget);

    m_nameLabel = new QLabel(QStringLiteral("13700000000"), this);
    // setNickname wraps the name in bold tags, so the label must read rich text. The text given
    // here is a placeholder until that call replaces it.
    m_nameLabel->setTextFormat(Qt::RichText);
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel{font: 75 14pt \"微软雅黑\";color:white}"));
    m_userInfoButton = new QPushButton(QStringLiteral("个人中心"), this);
    m_userInfoButton->setObjectName(QStringLiteral("userInfoButton"));
    m_userInfoButton->setFixedSize(73, 24);
    connect(m_userInfoButton, &QPushButton::clicked, this, &MainWindow::onUserDetail);
    auto *userRow = new QHBoxLayout;
    userRow->addWidget(m_nameLabel);
    userRow->addStretch();
    userRow->addWidget(m_userInfoButton);
    userRow->addSpacing(20);
    userRow->setContentsMargins(10, 10, 20, 10);

    m_countsLabel = new QLabel(QStringLiteral("  小号数量:15  夺宝:10  云购:5"), this);
    m_countsLabel->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255)"));
    m_countsLabel->setMinimumHeight(18); // taller where the font needs it

    // Made without a parent; adding noticeRow to the window's layout further down makes it a child
    // of the window.
    m_noticeWidget = new NoticeWidget(nullptr);
    m_noticeWidget->setFixedHeight(20);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->addSpacing(26);
    noticeRow->addWidget(m_noticeWidget);
    noticeRow->setContentsMargins(10, 18, 5, 0);

    m_tabWidget = new QTabWidget(this);
    // allPlatforms() is in tab order.
    for (Platform platform : allPlatforms()) {
        const PlatformInfo &info = platformInfo(platform);
        auto *list = new QListWidget;
        list->setObjectName(info.listName);
        // Lists are appended in the same order as their tabs, so an index into m_lists is also a
        // tab index. list() depends on this.
        m_lists.append(list);
        m_tabWidget->addTab(list, info.trendTitle);
    }
    m_tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab{min-width:140px;min-height:41px;font: 75 10pt \"微软雅黑\";"
        "image:url(:/tabwidget/tab_normal);color:#324c5f;}"
        "QTabBar::tab:selected{border-color: #fffaf7;image:url(:/tabwidget/tab_selected);"
        "color:#e64b1a;}"));
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(m_tabWidget);
    tabRow->setContentsMargins(6, 0, 6, 0);

    m_trendButton = new QPushButton(QStringLiteral("一元夺宝走势"), this);
    m_trendButton->setObjectName(QStringLiteral("greenButton"));
    // Computed once from the width set above: 292 - 16 = 276. The button does not follow a later
    // change of width.
    m_trendButton->setFixedSize(width() - 16, 35);
    connect(m_trendButton, &QPushButton::clicked, this, &MainWindow::onBtnAnonymousClick);

    m_addAccountButton = new QPushButton(this);
    m_addAccountButton->setObjectName(QStringLiteral("addAccountButton"));
    m_addAccountButton->setFixedSize(80, 25);
    m_addAccountButton->setToolTip(QStringLiteral("点击添加小号"));
    m_addAccountButton->setAccessibleName(QStringLiteral("添加小号"));
    connect(m_addAccountButton, &QPushButton::clicked, this, &MainWindow::onAddAccount);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_addAccountButton);
    addRow->addStretch();
    addRow->setContentsMargins(12, 5, 2, 6);

    // Passing the window installs this as its layout, and the rows added below hand their widgets
    // over to the window as children.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleWidget);
    layout->addSpacing(2);
    layout->addLayout(userRow);
    layout->addSpacing(15);
    layout->addWidget(m_countsLabel);
    layout->addSpacing(12);
    layout->addLayout(noticeRow);
    layout->addSpacing(5);
    layout->addLayout(tabRow);
    layout->addSpacing(8);
    layout->addWidget(m_trendButton, 0, Qt::AlignHCenter);
    layout->addLayout(addRow);
    layout->addSpacing(16);

    // The overlay belongs to no layout, so it is placed by hand, and being the last child widget
    // made it lies above the others. It closes either in onDataLoadComplete or in setCounts when
    // there are no accounts.
    m_loadingWidget = new LoadingWidget(this);
    m_loadingWidget->setGeometry((width() - 160) / 2, height() / 2, 180, 80);
    m_loadingWidget->start();

    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icon/ico")), this);
    m_trayIcon->setToolTip(kProductName);
    m_trayIcon->setVisible(true);
}

// value() returns a null pointer for an index out of range, such as the -1 of a tab widget without
// a current tab, so callers have to check the result.
QListWidget *MainWindow::list(int tabIndex) const
{
    return m_lists.value(tabIndex);
}

// The base class paints first, and the panels then go on top of it, inset by 6 pixels on each
// side. At 292 by 724 the inner width is 280 and the lower panel runs from 146 for 572 pixels,
// ending at 718, again 6 short of the edge.
void MainWindow::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The frame follows the window's width: no unpainted strip if anything widens it.
    const int inner = width() - 12;
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(6, 36, inner, 66);
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRect(6, 146, inner, height() - 152);
    const QPixmap frame(QStringLiteral(":/ad/mainframe"));
    // The frame picture is stretched to the inner width but keeps its own height. It is drawn
    // after the panels, so it covers them where they overlap.
    painter.drawPixmap(QRect(6, 6, inner, frame.height()), frame);
    painter.drawPixmap(6, 6, QPixmap(QStringLiteral(":/icon/icon")));
}

MainWindow *MainWindow::openFromLogin(const LoginHandOver &handOver)
{
    auto *main = new MainWindow(nullptr);
    main->setToken(handOver.token);
    QMap<Platform, int> counts;
    if (handOver.withAccounts) {
        main->setVendorInfo(handOver.vendorNickname, handOver.qq);
        for (const VendorProtocol::ListEntry &entry : handOver.entries) {
            main->addAccount(entry.account, entry.pwd, entry.type, entry.uid, entry.nickname,
                             entry.userWeb, entry.avatar);
            if (const std::optional<Platform> platform = platformFromType(entry.type))
                ++counts[*platform];
        }
        main->setNickname(handOver.displayName);
        main->setCounts(counts);
    } else {
        main->setCounts({});
        main->setNickname(handOver.displayName);
    }
    main->show();
    return main;
}

void MainWindow::setToken(const QString &token)
{
    m_token = token;
}

// These values are kept apart from the displayed name: m_nickname goes to the profile window and
// to account dashboards, while m_name goes to the label and the push announcement.
void MainWindow::setVendorInfo(const QString &nickname, const QString &qq)
{
    m_nickname = nickname;
    m_qq = qq;
}

// More than a setter: each call also starts connecting the push socket. m_name is stored first
// because onTcpServerConnected sends it once the connection is up.
void MainWindow::setNickname(const QString &name)
{
    m_name = name;
    // The name comes from the server: it is shown bold, never read as markup.
    m_nameLabel->setText(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
    PushProtocol::connectToPushHost(*m_pushSocket);
}

void MainWindow::setCounts(const QMap<Platform, int> &counts)
{
    int all = 0;
    QString each;
    for (Platform platform : allPlatforms()) {
        all += counts.value(platform);
        each += QStringLiteral("  %1:%2")
                    .arg(platformInfo(platform).shortName)
                    .arg(counts.value(platform));
    }
    m_countsLabel->setText(QStringLiteral("  小号数量:%1").arg(all) + each);
    if (all == 0)
        m_loadingWidget->close();
}

// Records the account and builds its item, which goes into the tab of its platform. An unknown
// type still gets a hidden item, because onDataLoadComplete compares the number of reports with
// the size of m_subAccounts, and a record without an item would keep the two from matching.
void MainWindow::addAccount(const QString &account, const QString &password, int type,
                            int vendorUid, const QString &nickname, int userWeb,
                            const QString &vendorAvatar)
{
    const SubAccount record =
        SubAccount::fromList(account, password, type, vendorUid, nickname, userWeb, vendorAvatar);
    m_subAccounts.append(record);

    auto *row = new QListWidgetItem;
    auto *item = new UserInfoListItem(nullptr);
    // Connected before setUserInfo, so that a signal sent during that call is not missed.
    connect(item, &UserInfoListItem::dataLoadComplete, this, &MainWindow::onDataLoadComplete);
    connect(item, &UserInfoListItem::deleteAccount, this, &MainWindow::onRemoveAccount);
    row->setSizeHint(QSize(270, 80));
    const std::optional<Platform> platform = platformFromType(type);
    QListWidget *target = platform ? listOf(*platform) : nullptr;
    if (target) {
        // The row must be in the list before a widget can be set on it. From then on the list owns
        // both the row and the widget.
        target->addItem(row);
        target->setItemWidget(row, item);
    } else {
        // Not shown in either tab; the row and the item go with the window.
        delete row;
        item->setParent(this);
        item->hide();
    }
    item->setUserInfo(record);
    if (target)
        tellListOf(target, item);
}

void MainWindow::tellListOf(QListWidget *list, UserInfoListItem *item)
{
    // A screen reader reads the list's rows, not the widgets drawn in them: each row carries
    // what its item says of itself, and follows it as its login goes on.
    const auto copy = [list, item] {
        // The row is searched for on every call instead of being captured, because onRemoveAccount
        // can delete rows and shift the ones below them.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *row = list->item(i);
            if (list->itemWidget(row) != item)
                continue;
            row->setData(Qt::AccessibleTextRole, item->accessibleName());
            row->setData(Qt::AccessibleDescriptionRole, item->accessibleDescription());
        }
    };
    copy();
    // With the item as context, the connection ends when the item is destroyed, so the captured
    // pointer is not used after that.
    connect(item->session(), &AccountSession::profileRead, item, copy);
    connect(item->session(), &AccountSession::signInFailed, item, copy);
}

// Called once per report from an item. With three accounts the first two calls return at 1 and 2,
// and the third closes the overlay and enables the context menus. m_allLoaded makes this happen
// once; a second pass would connect the menu signal again and open the menu twice per click.
void MainWindow::onDataLoadComplete()
{
    ++m_loadedCount;
    if (m_loadedCount != m_subAccounts.size() || m_allLoaded)
        return;
    m_allLoaded = true;
    m_loadingWidget->close();
    for (QListWidget *list : qAsConst(m_lists)) {
        // Under this policy the list emits customContextMenuRequested instead of handling the
        // right click itself.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, &MainWindow::onContextMenuPop);
    }
}

// The signal's position is relative to the list, so the global cursor position is used to place
// the menu. exec() blocks until the menu closes, which lets the menu live on the stack.
void MainWindow::onContextMenuPop(const QPoint &)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("添加小号"), this, &MainWindow::onAddAccount);
    menu.addAction(QIcon(QStringLiteral(":/systembutton/delete")), QStringLiteral("删除小号"), this,
                   &MainWindow::onDeleteAccount);
    menu.exec(QCursor::pos());
}

void MainWindow::onAddAccount()
{
    // The add dialog hands its account back by signal; closed, it is only
    // hidden, so a new one is made for every add.
    qDebug() << "MainWindow::onAddAccount";
    auto *dialog = new AddAccountWindow(this);
    dialog->setModal(true);
    dialog->setToken(m_token);
    // The platform of the current tab is passed on to the dialog; without a matching platform the
    // dialog keeps its own default.
    if (const std::optional<Platform> platform = platformOfTab(m_tabWidget->currentIndex()))
        dialog->setPlatform(typeOf(*platform));
    connect(dialog, &AddAccountWindow::accountAttached, this,
            [this](const QString &account, const QString &password, int type) {
                // The dialog supplies only account, password and type. The uid starts as 0, and
                // openItemDashboard opens nothing for an item while its uid is 0.
                addAccount(account, password, type, 0, QString(), 0, QString());
            });
    dialog->show();
}

// Asks about the current row of the current tab, then passes the request to its item. The row is
// not removed here: onRemoveAccount does that when the item emits deleteAccount.
void MainWindow::onDeleteAccount()
{
    qDebug() << "MainWindow::onDeleteAccount";
    QListWidget *list = this->list(m_tabWidget->currentIndex());
    QListWidgetItem *row = list ? list->currentItem() : nullptr;
    auto *item = row ? qobject_cast<UserInfoListItem *>(list->itemWidget(row)) : nullptr;
    if (!item)
        return;
    // Copied before the question is shown, since the item may be gone by the time the box returns.
    const QString account = item->subAccount().account;
    qDebug() << "delete :" << account;
    // The box runs its own event loop: an earlier deletion may remove this row meanwhile.
    const QPointer<UserInfoListItem> guard(item);
    const bool accepted = askUser(QStringLiteral("确定删除夺宝小号：%1？").arg(account));
    qDebug() << "delete answer:" << accepted;
    if (accepted && guard)
        guard->requestDeletion(m_token);
}

void MainWindow::onRemoveAccount(const QString &account, int type, UserInfoListItem *p)
{
    Q_UNUSED(account)
    const std::optional<Platform> platform = platformFromType(type);
    QListWidget *list = platform ? listOf(*platform) : nullptr;
    if (!list)
        return;
    for (int i = 0; i < list->count(); ++i) {
        // Rows are matched by widget pointer and not by account name, so two rows with the same
        // name cannot be confused.
        if (list->itemWidget(list->item(i)) == p) {
            // The view lets go of the row's widget itself once the row is gone.
            delete list->takeItem(i);
            // The item is the sender of the signal being handled, so it must outlive this call;
            // deleteLater() frees it once control is back in the event loop.
            p->deleteLater();
            break;
        }
    }
}

// The window is filled from the values of setVendorInfo, which stay empty when the login handed
// over no accounts.
void MainWindow::onUserDetail()
{
    auto *window = new RegAndModifyWindow(this);
    window->setModifyMode(true);
    window->setModal(true);
    window->setNickname(m_nickname);
    window->setQQ(m_qq);
    window->show();
}

// An index without a platform leaves the button text as it was.
void MainWindow::onTabChange(int index)
{
    if (const std::optional<Platform> platform = platformOfTab(index))
        m_trendButton->setText(platformInfo(*platform).trendButton);
}

// Shared by both lists. It stops quietly if the row has no item, if the uid is 0 or if the key
// cannot be claimed, and dashboardRequested is emitted only after all three checks have passed.
void MainWindow::openItemDashboard(QListWidget *list, const QModelIndex &index)
{
    QListWidgetItem *row = list->item(index.row());
    auto *item = row ? qobject_cast<UserInfoListItem *>(list->itemWidget(row)) : nullptr;
    if (!item || item->subAccount().uid == 0)
        return;
    DashboardKey key = DashboardKey::claim(item->subAccount().avatarUrl);
    if (!key.isHeld())
        return;
    qDebug() << "open dashboard of" << item->subAccount().account;
    emit dashboardRequested(item->subAccount().type, item);
    auto *dashboard = new DashboardWindow;
    dashboard->setVendorUser(m_nickname);
    // DashboardKey is moved, not copied: the claim passes to the dashboard and does not end with
    // this function.
    dashboard->setup(DashboardContext::ofAccount(item->subAccount(), item->cookieStore(), m_token),
                     std::move(key));
    dashboard->show();
}

// Opens a dashboard for the current tab's platform without an account. Its key comes from the tab
// index instead of an avatar URL, and the null item in the signal tells receivers that no account
// is involved.
void MainWindow::onBtnAnonymousClick()
{
    const std::optional<Platform> platform = platformOfTab(m_tabWidget->currentIndex());
    if (!platform)
        return;
    DashboardKey key = DashboardKey::claim(anonymousDashboardKey(m_tabWidget->currentIndex()));
    if (!key.isHeld())
        return;
    const int type = typeOf(*platform);
    emit dashboardRequested(type, nullptr);
    auto *dashboard = new DashboardWindow;
    dashboard->setup(DashboardContext::anonymousOn(type, m_token), std::move(key));
    dashboard->show();
}

void MainWindow::iconIsActived(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is a plain click and DoubleClick a double one. Other reasons, such as the right
    // click or the middle click, are ignored.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showNormal();
}

void MainWindow::showSystemMessage(const QString &message)
{
    // The balloon needs a visible tray icon. The last argument is in milliseconds, so this asks
    // for 10 seconds, which the desktop may override.
    m_trayIcon->showMessage(QStringLiteral("Vantrel系统公告"), message,
                            QSystemTrayIcon::Information, 10000);
}

void MainWindow::showSettingWidget()
{
    auto *settings = new SettingWidget(this);
    settings->setModal(true);
    settings->exec();
}

// Runs from the title bar's close button. Open dashboards block the exit before the question is
// even asked, and a refusal leaves everything running. After consent the tray icon and the socket
// are shut down first, then the window closes.
void MainWindow::exitMainWindow()
{
    if (!openDashboards().isEmpty()) {
        auto *toast = new ToastWidget(this);
        toast->showMessage(QStringLiteral("请先关闭所有走势图界面"));
        return;
    }
    if (!askUser(QStringLiteral("是否确认退出Vantrel夺宝助手？")))
        return;
    m_trayIcon->hide();
    m_pushSocket->close();
    close();
}

// Sends the name stored by setNickname, which sets it before it starts the connection.
void MainWindow::onTcpServerConnected()
{
    m_pushSocket->write(PushProtocol::announcement(m_name));
}

void MainWindow::onTcpServerReadyRead()
{
    qDebug() << "onTcpServerReadyRead";
    // Incoming push texts are only logged; no state of the window depends on them. noquote()
    // prints them without quotation marks or escapes.
    for (const QString &text : PushProtocol::readChunks(*m_pushSocket))
        qDebug().noquote() << text;
}

// A failed push connection leaves the window usable and shows nothing to the user. This class
// tries again only when setNickname is called.
void MainWindow::onTcpServerError(QAbstractSocket::SocketError) {}
