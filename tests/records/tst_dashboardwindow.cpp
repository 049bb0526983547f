// The dashboard's two set-ups, its tabs and its openDashboards key.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "records/BalanceRecordWidget.h"
#include "records/DashboardWindow.h"
#include "records/LedgerSettler.h"
#include "records/LedgerTab.h"
#include "records/ProfitRun.h"
#include "records/RankingWidget.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ChinaTime.h"
#include "shell/core/OpenDashboards.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/LedgerRecorder.h"
#include "trend/LedgerStore.h"
#include "trend/TrendTracker.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Titles come in tab order, so one comparison checks number, order and wording together.
QStringList tabTitles(const QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// Counts the layout requests an object receives.
class LayoutRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

// A signed-in Yyg sub-account.
SubAccount yygRecord()
{
    SubAccount record =
        SubAccount::fromList(QStringLiteral("yun88@miracloud.test"), QStringLiteral("pw"),
                             PlatformType::Yyg, 4, QStringLiteral("云上的日子"), 0, QString());
    record.uid = 80002;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/80002.png");
    return record;
}

// A deferred delete waits for an event loop, and a test function has none running by itself.
// Sending the posted DeferredDelete events by hand destroys the window now, and the QPointer then
// turns null. It returns false if the window had not asked for its deletion before the call.
bool deletedLater(const QPointer<DashboardWindow> &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

} // namespace

class TestDashboardWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void anonymous_data();
    void anonymous();
    void signedInCloseFreesKey();
    void closedByTheSystemFreesKey();
    void openUnknownsLookedAtAgain();
    void limitsNeverWaitForTheWriter();
    void stayOnTop_data();
    void stayOnTop();
    void keyHeldOnce();
    void setupFromContext();
    void trendLabelsLayOutOnlyTheTrendTab();
    void tabsAreBuiltWhenFirstOpened();
    void unlistedTabIsBuiltHidden();
};

void TestDashboardWindow::initTestCase()
{
    // Before anything opens the shared ledger: rows an interrupted run left must not count.
    QFile::remove(QStringLiteral("ledger.db"));
}

// Runs before each test function and again before each data row. The list of open dashboards
// belongs to the whole process, so keys left by an earlier test would upset the exact comparisons
// below. The working directory matters too, since stayOnTop writes its config.ini there by a
// relative path.
void TestDashboardWindow::init()
{
    TestSupport::cleanWorkingDirectory();
    openDashboards().clear();
}

void TestDashboardWindow::anonymous_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("trendTab");
    QTest::newRow("netease") << PlatformType::Netease << "夺宝：未登录小号"
                             << "网易夺宝";
    QTest::newRow("yyg") << PlatformType::Yyg << "云购：未登录小号"
                         << "一元云购";
}

void TestDashboardWindow::anonymous()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, trendTab);
    const QString key = anonymousDashboardKey(PlatformType::tabIndex(type));
    openDashboards() << anonymousDashboardKey(0) << anonymousDashboardKey(1);
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setToken(QStringLiteral("vendor-token"));
    window->setupAnonymous(type, key);
    window->show();
    QCOMPARE(window->size(), QSize(998, 690));
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->titleLabel()->styleSheet(), QStringLiteral("color:red;"));
    QCOMPARE(tabTitles(window->tabWidget()),
             (QStringList{trendTab, QStringLiteral("历史开奖"), QStringLiteral("购买记录"),
                          QStringLiteral("获奖记录"), QStringLiteral("盈亏分析"),
                          QStringLiteral("排行榜")}));
    QCOMPARE(window->tabWidget()->widget(0), window->trendTab());
    QCOMPARE(window->trendTab()->tracker()->userIdText(), QStringLiteral("0"));
    QCOMPARE(window->trendTab()->tracker()->type(), type);

    QVERIFY(WidgetTestKit::press(window->titleBar()->closeButton()));
    QVERIFY(deletedLater(window));
    // Only its own key went: the other platform's dashboard is still open.
    QCOMPARE(openDashboards(), QStringList{anonymousDashboardKey(type == 1 ? 1 : 0)});
}

void TestDashboardWindow::signedInCloseFreesKey()
{
    SubAccount record = SubAccount::fromList(QStringLiteral("qingfeng2016@mira163.test"),
                                             QStringLiteral("pw"), PlatformType::Netease, 3,
                                             QStringLiteral("清风徐来2016"), 0, QString());
    record.uid = 90001;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/90001.png");
    openDashboards() << record.avatarUrl;
    auto store = QSharedPointer<NetworkCookie>::create();
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setToken(QStringLiteral("vendor-token"));
    window->setupAccount(record, store, record.avatarUrl);
    window->show();
    QCOMPARE(window->windowTitle(), QStringLiteral("夺宝：清风徐来2016"));
    QCOMPARE(window->titleLabel()->styleSheet(), QString());
    QCOMPARE(tabTitles(window->tabWidget()),
             (QStringList{QStringLiteral("网易夺宝"), QStringLiteral("历史开奖"),
                          QStringLiteral("购买记录"), QStringLiteral("获奖记录"),
                          QStringLiteral("盈亏分析"), QStringLiteral("排行榜"),
                          QStringLiteral("下单记录")}));
    LedgerTab *ledger = window->ledgerTab();
    QCOMPARE(window->tabWidget()->widget(6), ledger);
    // The ledger tab lists this sub-account's attempts.
    QCOMPARE(window->ledgerTab()->filter().account, QStringLiteral("qingfeng2016@mira163.test"));
    QCOMPARE(window->ledgerTab()->filter().platform, int(PlatformType::Netease));
    const TrendTracker *tracker = window->trendTab()->tracker();
    QCOMPARE(tracker->userIdText(), QStringLiteral("90001"));
    QCOMPARE(tracker->nickname(), QStringLiteral("清风徐来2016"));
    QCOMPARE(tracker->account(), QStringLiteral("qingfeng2016@mira163.test"));
    // A plain copy: the list item's record can change without touching it.
    record.nickname = QStringLiteral("changed");
    QCOMPARE(window->account().nickname, QStringLiteral("清风徐来2016"));

    window->closeDashboard();
    QVERIFY(openDashboards().isEmpty());
    QVERIFY(deletedLater(window));
    // The dashboard let go of the store with itself.
    const QWeakPointer<NetworkCookie> watch = store;
    store.reset();
    QVERIFY(watch.isNull());
}

void TestDashboardWindow::openUnknownsLookedAtAgain()
{
    // An unknown outcome of an earlier run, another one settled as bought (its draw is still to
    // learn), and another account's.
    const QString account = QStringLiteral("qingfeng2016@mira163.test");
    LedgerStore *ledger = LedgerStore::shared();
    // Three attempts for the same goods and period: two of this account and one of another. The
    // third must not be counted, although everything but its account matches.
    for (const QString &owner : {account, account, QStringLiteral("other")}) {
        LedgerAttempt a;
        a.account = owner;
        a.platform = PlatformType::Netease;
        a.goodsId = QStringLiteral("1234");
        a.period = 301;
        a.triggeredMs = QDateTime::currentMSecsSinceEpoch();
        a.outcome = LedgerAttempt::Outcome::Unknown;
        ledger->add(a);
        // The attempt has its id after add. With ids given out one after another, one of this
        // account's two is even: ids 1 and 2 settle the second, ids 2 and 3 the first. So one
        // attempt stays open and one is marked bought, whatever number the ledger starts from.
        if (owner == account && a.id % 2 == 0) {
            a.settlement = LedgerAttempt::Settlement::Bought;
            ledger->update(a);
        }
    }
    // The queries below read the ledger by its file path, so the queued lines have to be in the
    // file first.
    QVERIFY(ledger->flush());
    SubAccount record = SubAccount::fromList(account, QStringLiteral("pw"), PlatformType::Netease,
                                             3, QStringLiteral("清风徐来2016"), 0, QString());
    record.uid = 90001;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/90001.png");
    openDashboards() << record.avatarUrl;
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setupAccount(record, QSharedPointer<NetworkCookie>::create(), record.avatarUrl);
    // The settler's work at opening is the sum of two queries: unknown outcomes not settled yet,
    // and purchases whose draw is not learnt yet.
    QCOMPARE(window->ledgerSettler()->openCount(),
             LedgerStore::openUnknowns(ledger->path(), PlatformType::Netease, account).size() +
                 LedgerStore::undrawnPurchases(ledger->path(), PlatformType::Netease, account, 0)
                     .size());
    // One unknown plus one undrawn purchase make 2. Comparing with the queries alone would also
    // pass if both sides counted wrongly in the same way.
    QCOMPARE(window->ledgerSettler()->openCount(), 2);
    window->closeDashboard();
    QVERIFY(deletedLater(window));
}

void TestDashboardWindow::closedByTheSystemFreesKey()
{
    const QString key = anonymousDashboardKey(0);
    openDashboards() << key;
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setupAnonymous(PlatformType::Netease, key);
    window->show();
    // The key press below is meant for a window that is really on screen, so the test waits until
    // the window system has exposed it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Esc does not close a chrome window.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    // Esc must leave the key in the list too, or the same dashboard could be opened a second time.
    QCOMPARE(openDashboards(), QStringList{key});
    // Closed by the window system (Alt+F4): the key goes as with the close button.
    window->close();
    // close() does not pass through the title bar's button, so the release of the key has to hang
    // on the close itself. It is done when close() returns, before the window is deleted.
    QVERIFY(openDashboards().isEmpty());
    QVERIFY(deletedLater(window));
}

// The rules' limits read what the ledger held when the dashboard opened plus what was
// queued since, from memory: while another program holds the file locked and the writer
// waits, a rule is still judged (and held back) at once.
void TestDashboardWindow::limitsNeverWaitForTheWriter()
{
    // The shared ledger may hold attempts of other tests, so this test uses an account of its own
    // and its sums start from nothing.
    const QString account = QStringLiteral("limits@mira163.test");
    LedgerStore *ledger = LedgerStore::shared();
    // Two successful purchases of 5 and 3 shares, both triggered now, so they count towards today.
    for (int quantity : {5, 3}) {
        LedgerAttempt a;
        a.account = account;
        a.platform = PlatformType::Netease;
        a.goodsId = QStringLiteral("1234");
        a.period = 301;
        a.quantity = quantity;
        a.rule = 1;
        a.triggeredMs = QDateTime::currentMSecsSinceEpoch();
        a.outcome = LedgerAttempt::Outcome::Succeeded;
        ledger->add(a);
    }
    // Written out before the dashboard is created, because the dashboard takes its starting
    // figures from the ledger when it opens.
    QVERIFY(ledger->flush());
    SubAccount record = SubAccount::fromList(account, QStringLiteral("pw"), PlatformType::Netease,
                                             3, QStringLiteral("限额"), 0, QString());
    record.uid = 90002;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/90002.png");
    openDashboards() << record.avatarUrl;
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setupAccount(record, QSharedPointer<NetworkCookie>::create(), record.avatarUrl);
    AutoBuyer *buyer = window->trendTab()->autoBuyer();
    SpendingLimits limits;
    // The cap works on the sum after the purchase: 5 + 3 = 8 spent, and 8 + 3 = 11 passes 10, so
    // the rule has to be held back.
    limits.dailyCapYuan = 10; // 8 spent today: a rule of 3 would pass it
    buyer->setLimits(limits);
    // A reference into the buyer's own rules, so the assignments below change the rule that fire()
    // judges.
    AutoBetRule &rule = buyer->rules()[0];
    rule.enabled = true;
    rule.high = 1000;
    rule.quantity = 3;
    rule.periodsLeft = 1;
    // Emitted on the tracker's behalf, which gives its listeners sold figures without a request to
    // the platform.
    emit window->trendTab()->tracker()->soldChanged(50, 300);

    // Another program's write transaction: the ledger's writer waits for it.
    const QString lockName = QStringLiteral("test-lock");
    {
        // The lock needs a connection of its own. The enclosing block ends the life of both the
        // connection object and its query before removeDatabase, because Qt warns and leaves
        // queries unusable when a connection is removed while still in use.
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        lock.setDatabaseName(ledger->path());
        QVERIFY(lock.open());
        QSqlQuery begin(lock);
        // BEGIN IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take it at the
        // first write, and the ledger's writer could still get in before that.
        QVERIFY(begin.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // A line of another account, queued to prove that the writer is stuck: it must still be
        // uncommitted after 100 ms. Being another account's, it changes neither this account's
        // spending nor its row count.
        LedgerAttempt queued;
        queued.account = QStringLiteral("someone else");
        ledger->add(queued);
        QVERIFY(!ledger->waitForCommitted(ledger->lastQueued(), 100));

        // The spy is set up before fire(), since a signal emitted earlier would be missed.
        QSignalSpy held(buyer, &AutoBuyer::limitHeld);
        QElapsedTimer timer;
        timer.start();
        // -1 means no purchase was started.
        QCOMPARE(buyer->fire(), -1);
        const qint64 tookMs = timer.elapsed();
        QCOMPARE(held.size(), 1);
        // The lock is released further down on this same thread, so a fire() that waited for the
        // file could not be helped by the test and would sit out its whole wait. Half a second
        // leaves room for a slow machine.
        QVERIFY2(tookMs < 500, qPrintable(QString::number(tookMs)));
        QVERIFY(begin.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(lockName);
    // Once the file is free the held line is written like any other.
    QVERIFY(ledger->flush());
    // Three rows are this account's: the purchases of 5 and 3, then the held attempt. The line
    // queued for the other account is filtered out.
    const QVector<LedgerAttempt> mine =
        LedgerStore::attemptsOf(ledger->path(), PlatformType::Netease, account);
    QCOMPARE(mine.size(), 3);
    QCOMPARE(mine.last().outcome, LedgerAttempt::Outcome::Held);
    // The stored text names the rule and the cap that stopped it, so the ledger tab can show why
    // nothing was bought.
    QCOMPARE(mine.last().outcomeText, QStringLiteral("卡位1 未触发：已达每日限额 10 元"));
    window->closeDashboard();
    QVERIFY(deletedLater(window));
}

void TestDashboardWindow::stayOnTop_data()
{
    QTest::addColumn<QString>("value"); // empty: key absent
    QTest::addColumn<bool>("onTop");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("absent") << "" << false;
}

void TestDashboardWindow::stayOnTop()
{
    QFETCH(QString, value);
    QFETCH(bool, onTop);
    if (!value.isEmpty()) {
        // The settings object lives in this block alone. Its destructor writes the file, so the
        // value is on disk before the window is built and reads it.
        QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("topallways"), value);
    }
    // Lives on the stack because it is never shown or closed: the flag is already set by the
    // constructor. A window that deletes itself on close has to be created with new, as in the
    // other tests.
    DashboardWindow window;
    QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
}

// Follows one key through claim, move, release and adopt. A DashboardKey removes its entry from
// the list once at most, and only while it holds it; otherwise closing one dashboard could free a
// key another one is using.
void TestDashboardWindow::keyHeldOnce()
{
    const QString key = QStringLiteral("http://127.0.0.1:1/avatar/7.png");
    DashboardKey first = DashboardKey::claim(key);
    QVERIFY(first.isHeld());
    // A key open already is not opened twice.
    DashboardKey second = DashboardKey::claim(key);
    // The second claim comes back empty-handed and adds no duplicate entry.
    QVERIFY(!second.isHeld());
    QCOMPARE(openDashboards(), QStringList{key});
    // Releasing a key that was not obtained must leave the first holder's entry alone.
    second.release();
    QCOMPARE(openDashboards(), QStringList{key});
    // Moved on, the key is released by its new holder, once.
    DashboardKey moved = std::move(first);
    // After the move the old object holds nothing, so releasing it has no effect on the list.
    first.release();
    QCOMPARE(openDashboards(), QStringList{key});
    moved.release();
    QVERIFY(openDashboards().isEmpty());
    // The key is listed again by hand, as if opened anew. A second release by the former holder
    // must not take this new entry away.
    openDashboards() << key;
    moved.release();
    QCOMPARE(openDashboards(), QStringList{key});
    {
        // adopt takes charge of an entry that is already listed, where claim would refuse it. The
        // inner block ends at once, and the destructor does the release.
        DashboardKey adopted = DashboardKey::adopt(key);
    }
    QVERIFY(openDashboards().isEmpty());
}

void TestDashboardWindow::setupFromContext()
{
    const SubAccount record = yygRecord();
    auto store = QSharedPointer<NetworkCookie>::create();
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setup(DashboardContext::ofAccount(record, store, QStringLiteral("vendor-token")),
                  DashboardKey::claim(record.avatarUrl));
    QCOMPARE(openDashboards(), QStringList{record.avatarUrl});
    QCOMPARE(window->key(), record.avatarUrl);
    QVERIFY(!window->isAnonymous());
    QCOMPARE(window->platform(), int(PlatformType::Yyg));
    QCOMPARE(window->windowTitle(), QStringLiteral("云购：云上的日子"));
    QCOMPARE(tabTitles(window->tabWidget()),
             (QStringList{QStringLiteral("一元云购"), QStringLiteral("历史开奖"),
                          QStringLiteral("购买记录"), QStringLiteral("获奖记录"),
                          QStringLiteral("盈亏分析"), QStringLiteral("排行榜"),
                          QStringLiteral("下单记录")}));
    const TrendTracker *tracker = window->trendTab()->tracker();
    QCOMPARE(tracker->userIdText(), QStringLiteral("80002"));
    QCOMPARE(tracker->type(), int(PlatformType::Yyg));
    QCOMPARE(tracker->account(), record.account);
    QCOMPARE(tracker->nickname(), record.nickname);
    QCOMPARE(window->account().uid, 80002);
    QCOMPARE(window->account().account, record.account);
    const ProfitRun *profit = window->balanceRecordTab()->run();
    QCOMPARE(profit->token(), QStringLiteral("vendor-token"));
    QCOMPARE(profit->userName(), record.nickname);
    window->show();
    QVERIFY(WidgetTestKit::press(window->titleBar()->closeButton()));
    QVERIFY(openDashboards().isEmpty());
    QVERIFY(deletedLater(window));
}

// A label of the trend tab that changes (on every watch reply) lays out the tab again, not the
// tab widget around it; the tab still fills its place.
void TestDashboardWindow::trendLabelsLayOutOnlyTheTrendTab()
{
    const SubAccount record = yygRecord();
    DashboardWindow window;
    window.setup(DashboardContext::ofAccount(record, QSharedPointer<NetworkCookie>::create(),
                                             QStringLiteral("vendor-token")),
                 DashboardKey::claim(record.avatarUrl));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BetWidget *trend = window.trendTab();
    QCOMPARE(trend->geometry(), trend->parentWidget()->rect());

    LayoutRequests requests;
    window.tabWidget()->installEventFilter(&requests);
    QLabel *joined = trend->joinedLabel();
    const int before = joined->width();
    joined->setText(QStringLiteral("<b>1234567890</b>"));
    QTRY_VERIFY(joined->width() > before);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(requests.count, 0);
    QCOMPARE(trend->geometry(), trend->parentWidget()->rect());
    window.closeDashboard();
}

// Widgets need a QApplication, which this macro creates. The .moc file is included because the
// class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestDashboardWindow)
#include "tst_dashboardwindow.moc"

void TestDashboardWindow::tabsAreBuiltWhenFirstOpened()
{
    SubAccount record = yygRecord();
    openDashboards() << record.avatarUrl;
    DashboardWindow window;
    window.setToken(QStringLiteral("vendor-token"));
    window.setupAccount(record, QSharedPointer<NetworkCookie>::create(), record.avatarUrl);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabWidget *tabs = window.tabWidget();
    const QStringList titles = tabTitles(tabs);
    QCOMPARE(titles.size(), 7);
    // Only the trend tab exists.
    const QList<DashboardWindow::ListedAt> later{
        DashboardWindow::HistoryAt, DashboardWindow::BuysAt,    DashboardWindow::WinsAt,
        DashboardWindow::ProfitAt,  DashboardWindow::RankingAt, DashboardWindow::LedgerAt};
    QVERIFY(window.isTabBuilt(DashboardWindow::TrendAt));
    for (DashboardWindow::ListedAt at : later)
        QVERIFY2(!window.isTabBuilt(at), qPrintable(titles.at(at)));

    // Chosen with the mouse, a tab is built in its place before its page shows.
    QWidgetList shown;
    const QMetaObject::Connection watch = connect(tabs, &QTabWidget::currentChanged, this,
                                                  [&](int index) { shown << tabs->widget(index); });
    WidgetTestKit::chooseTab(tabs, tabs->widget(DashboardWindow::RankingAt));
    disconnect(watch);
    QVERIFY(window.isTabBuilt(DashboardWindow::RankingAt));
    RankingWidget *ranking = window.rankingTab();
    QCOMPARE(shown, QWidgetList{ranking}); // never its empty stand-in
    QCOMPARE(tabs->indexOf(ranking), int(DashboardWindow::RankingAt));
    QCOMPARE(tabs->currentWidget(), ranking);
    QCOMPARE(tabTitles(tabs), titles);
    QCOMPARE(ranking->type(), int(PlatformType::Yyg)); // handed the context
    QVERIFY(ranking->watchButton()->isVisible());
    QCOMPARE(window.childAt(
                 ranking->watchButton()->mapTo(&window, ranking->watchButton()->rect().center())),
             ranking->watchButton());
    QVERIFY(!window.isTabBuilt(DashboardWindow::HistoryAt));

    // Asked for by the code, a tab is built in its place and the tab shown stays.
    LedgerTab *ledger = window.ledgerTab();
    QCOMPARE(tabs->indexOf(ledger), int(DashboardWindow::LedgerAt));
    QCOMPARE(tabs->currentWidget(), ranking);
    QVERIFY(!ledger->isVisible());
    QCOMPARE(ledger->filter().account, record.account);
    QCOMPARE(tabTitles(tabs), titles);
    WidgetTestKit::chooseTab(tabs, ledger);
    QCOMPARE(tabs->currentWidget(), ledger);
    QVERIFY(ledger->exportButton()->isVisible());
    QVERIFY(!window.isTabBuilt(DashboardWindow::HistoryAt));

    // Chosen from the keyboard, it is built once the tab bar has moved.
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Left); // 排行榜
    QTest::keyClick(tabs->tabBar(), Qt::Key_Left); // 盈亏分析
    QTRY_VERIFY(window.isTabBuilt(DashboardWindow::ProfitAt));
    QCOMPARE(tabs->currentWidget(), window.balanceRecordTab());
    QCOMPARE(tabTitles(tabs), titles);
    for (DashboardWindow::ListedAt at :
         {DashboardWindow::HistoryAt, DashboardWindow::BuysAt, DashboardWindow::WinsAt})
        QVERIFY(!window.isTabBuilt(at));
}

void TestDashboardWindow::unlistedTabIsBuiltHidden()
{
    openDashboards() << anonymousDashboardKey(0);
    DashboardWindow window;
    window.setupAnonymous(PlatformType::Netease, anonymousDashboardKey(0));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList titles = tabTitles(window.tabWidget());
    // An anonymous dashboard lists no ledger; asked for, it is built and never shown.
    LedgerTab *ledger = window.ledgerTab();
    QCOMPARE(window.tabWidget()->indexOf(ledger), -1);
    QVERIFY(!ledger->isVisible());
    QCOMPARE(tabTitles(window.tabWidget()), titles);
    QCOMPARE(window.tabWidget()->currentWidget(), window.trendTab());
}
