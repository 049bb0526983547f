// The dashboard's two set-ups, its tabs and its openDashboards key.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "records/DashboardWindow.h"
#include "records/LedgerSettler.h"
#include "records/LedgerTab.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/OpenDashboards.h"
#include "tests/support/TestSupport.h"
#include "trend/BetWidget.h"
#include "trend/LedgerStore.h"
#include "trend/TrendTracker.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

namespace {

QStringList tabTitles(const QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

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
    void init();
    void anonymous_data();
    void anonymous();
    void signedInCloseFreesKey();
    void closedByTheSystemFreesKey();
    void openUnknownsLookedAtAgain();
    void stayOnTop_data();
    void stayOnTop();
};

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

    QTest::mouseClick(window->titleBar()->closeButton(), Qt::LeftButton);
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
    QCOMPARE(window->tabWidget()->widget(6), window->ledgerTab());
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
    // An unknown outcome of an earlier run, another one settled, and another account's.
    const QString account = QStringLiteral("qingfeng2016@mira163.test");
    LedgerStore *ledger = LedgerStore::shared();
    for (const QString &owner : {account, account, QStringLiteral("other")}) {
        LedgerAttempt a;
        a.account = owner;
        a.platform = PlatformType::Netease;
        a.goodsId = QStringLiteral("1234");
        a.period = 301;
        a.outcome = LedgerAttempt::Outcome::Unknown;
        ledger->add(a);
        if (owner == account && a.id % 2 == 0) {
            a.settlement = LedgerAttempt::Settlement::Bought;
            ledger->update(a);
        }
    }
    QVERIFY(ledger->flush());
    SubAccount record = SubAccount::fromList(account, QStringLiteral("pw"), PlatformType::Netease,
                                             3, QStringLiteral("清风徐来2016"), 0, QString());
    record.uid = 90001;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/90001.png");
    openDashboards() << record.avatarUrl;
    QPointer<DashboardWindow> window = new DashboardWindow;
    window->setupAccount(record, QSharedPointer<NetworkCookie>::create(), record.avatarUrl);
    QCOMPARE(window->ledgerSettler()->openCount(),
             LedgerStore::openUnknowns(ledger->path(), PlatformType::Netease, account).size());
    QCOMPARE(window->ledgerSettler()->openCount(), 1);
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
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Esc does not close a chrome window.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(openDashboards(), QStringList{key});
    // Closed by the window system (Alt+F4): the key goes as with the close button.
    window->close();
    QVERIFY(openDashboards().isEmpty());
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
        QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("topallways"), value);
    }
    DashboardWindow window;
    QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
}

QTEST_MAIN(TestDashboardWindow)
#include "tst_dashboardwindow.moc"
