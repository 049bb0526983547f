/*
 * Runs a real MainWindow against scripted local servers and checks account rows, counts,
 * dashboards, the push connection, exit and deletion. Every test gets new servers and an empty
 * openDashboards() list, which outlives any single window; only the certificate authority is
 * shared by the whole run. Tests with Yyg accounts set up the login replies first, since adding an
 * account starts its login. Replies arrive through the event loop, so results that depend on the
 * network are awaited, while results of a direct call are checked at once.
 */
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/LoadingWidget.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QAccessible>
#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using WidgetTestKit::MsgBoxAnswerer;

} // namespace

// Qt Test runs the private slots in declared order, with init() and cleanup() around each test.
// The helpers sit in the plain private section so that they are not run as tests.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase() and kept, because init() needs it for every new pair of
    // servers.
    std::unique_ptr<TestCertificateAuthority> m_ca;
    // Both servers are replaced for each test, so routes and recorded requests never carry over to
    // the next one.
    std::unique_ptr<TestHttpServer> m_passport; // HTTPS
    std::unique_ptr<TestHttpServer> m_web;      // every HTTP role

    // Yyg accounts log in at once; both get the same avatar picture.
    void routeYygLogin(int passportDelayMs = 0)
    {
        // Login takes two replies: the passport server's, then the profile from the web server. A
        // passport delay therefore keeps an account in its not signed in state for a test to look
        // at.
        ScriptedReply login = ScriptedReply::ok("jsonp1({\"state\":0,\"num\":0})");
        login.delayMs = passportDelayMs;
        m_passport->route("GET", "/JPData", login);
        // Both servers use the same path, so this one tells requests apart by the query, which has
        // to begin with the logininfo action. Any other query gets a 404.
        m_web->route("GET", "/JPData", [](const RecordedRequest &r) {
            const bool info = r.query().startsWith("action=logininfo");
            return info ? ScriptedReply::ok("jsonp2({\"username\":\"云友\",\"userID\":4321,"
                                            "\"userPhoto\":\"face.png\",\"userWeb\":\"777\"})")
                        : ScriptedReply::withStatus(404);
        });
        // The file name matches userPhoto in the profile reply above. As every account gets that
        // profile, all of them end up with one avatar URL.
        m_web->route("GET", "/UserFace/160/face.png",
                     ScriptedReply::ok(TestSupport::pngBytes(Qt::red), "image/png"));
        // Answers the deletion request, whose target is "/?act=delaccount"; the route names the
        // path without the query.
        m_web->route("POST", "/", ScriptedReply::json("{\"status\":0}"));
    }

    // Emits the view's own signal instead of sending mouse events, so the window need not be
    // shown. The row must exist, or the index is invalid.
    static void doubleClickRow(MainWindow &w, int tab, int row)
    {
        QListWidget *list = w.list(tab);
        const QModelIndex index = list->model()->index(row, 0);
        emit list->doubleClicked(index);
    }

private slots:
    // Runs once before all tests. If the certificate authority is not valid, the check fails here
    // and Qt Test skips the tests.
    void initTestCase()
    {
        LogHandler::install();
        m_ca = std::make_unique<TestCertificateAuthority>();
        QVERIFY2(m_ca->isValid(), qPrintable(m_ca->errorText()));
    }

    // A key left by an earlier test would make exitMainWindow() refuse or keep a dashboard from
    // opening, so the list is emptied first.
    void init()
    {
        openDashboards().clear();
        TestSupport::startPlatformServers(*m_ca, m_passport, m_web);
    }

    // Also runs after a failed test. Windows go before the servers, so none is left talking to a
    // server that has been destroyed.
    void cleanup()
    {
        WidgetTestKit::closeAllWindows();
        m_passport.reset();
        m_web.reset();
    }

    void countsAndLoading()
    {
        MainWindow w;
        // isHidden() is used because the window is never shown: isVisible() would be false for any
        // child of it, hidden or not.
        QVERIFY(!w.loadingWidget()->isHidden());
        // Five accounts are announced but no row exists yet, so loading goes on. The empty map
        // further down announces none, which ends it, and missing platforms count as 0.
        w.setCounts({{Platform::Netease, 2}, {Platform::Yyg, 3}});
        QCOMPARE(w.countsLabel()->text(), QStringLiteral("  小号数量:5  夺宝:2  云购:3"));
        QVERIFY(!w.loadingWidget()->isHidden());
        w.setCounts({});
        QCOMPARE(w.countsLabel()->text(), QStringLiteral("  小号数量:0  夺宝:0  云购:0"));
        QVERIFY(w.loadingWidget()->isHidden());
    }

    // The third argument picks the tab: 1 goes to list 0 and 2 to list 1. Type 7 has no tab, yet
    // the account is still kept, hence three accounts but only two rows.
    void accountsGoToTheirTab()
    {
        routeYygLogin();
        MainWindow w;
        w.addAccount(QStringLiteral("n1"), QStringLiteral("p1"), 1, 5, QStringLiteral("a"), 0, {});
        w.addAccount(QStringLiteral("y1"), QStringLiteral("p2"), 2, 6, QStringLiteral("b"), 0, {});
        w.addAccount(QStringLiteral("x1"), QStringLiteral("p3"), 7, 0, QString(), 0, {});
        QCOMPARE(w.subAccounts().size(), 3);
        QCOMPARE(w.list(0)->count(), 1);
        QCOMPARE(w.list(1)->count(), 1);
        QCOMPARE(w.list(0)->item(0)->sizeHint(), QSize(270, 80));
        auto *item = qobject_cast<UserInfoListItem *>(w.list(1)->itemWidget(w.list(1)->item(0)));
        QVERIFY(item);
        QCOMPARE(item->subAccount().account, QStringLiteral("y1"));
        QCOMPARE(item->subAccount().vendorUid, 0); // the item's own copy never keeps it
        // Accounts stay in the order they were added, so index 1 is y1, with the 6 passed to
        // addAccount().
        QCOMPARE(w.subAccounts().at(1).vendorUid, 6);
    }

    // The list reads each row as its account's name and login state, as the row shows them.
    void rowsReadAsTheirAccount()
    {
        routeYygLogin();
        MainWindow w;
        w.addAccount(QStringLiteral("y1"), QStringLiteral("p2"), 2, 6, QStringLiteral("b"), 0, {});
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(w.list(1));
        QVERIFY(list && list->childCount() > 0);
        const auto cellText = [list](QAccessible::Text kind) {
            QStringList texts;
            for (int i = 0; i < list->childCount(); ++i) {
                // Children with another role are skipped, so the lists compared below hold one
                // entry per row.
                if (list->child(i)->role() == QAccessible::ListItem)
                    texts << list->child(i)->text(kind);
            }
            return texts;
        };
        // Read right after the account was added, without waiting, while the login is still
        // pending.
        QCOMPARE(cellText(QAccessible::Description), QStringList{QStringLiteral("正在登录")});
        auto *item = qobject_cast<UserInfoListItem *>(w.list(1)->itemWidget(w.list(1)->item(0)));
        QVERIFY(TestSupport::waitFor(
            [&] { return item->nameLabel()->text() == QStringLiteral("云友"); }));
        QCOMPARE(cellText(QAccessible::Name), QStringList{QStringLiteral("云友")});
        QCOMPARE(cellText(QAccessible::Description), QStringList{QStringLiteral("已登录")});
    }

    void dashboardsOpenOncePerKey()
    {
        // The 400 ms delay leaves time to check the window before either account is signed in.
        routeYygLogin(400);
        MainWindow w;
        QSignalSpy requested(&w, &MainWindow::dashboardRequested);
        w.addAccount(QStringLiteral("y1"), QStringLiteral("p1"), 2, 0, QString(), 0, {});
        w.addAccount(QStringLiteral("y2"), QStringLiteral("p2"), 2, 0, QString(), 0, {});
        w.setCounts({{Platform::Yyg, 2}});

        // Not signed in yet: uid 0 opens nothing.
        doubleClickRow(w, 1, 0);
        QCOMPARE(requested.count(), 0);
        QVERIFY(!w.allLoaded());
        // The list's context menu policy changes to custom only after all accounts have loaded, as
        // the second check below shows.
        QCOMPARE(w.list(1)->contextMenuPolicy(), Qt::DefaultContextMenu);

        QVERIFY(TestSupport::waitFor([&w] { return w.allLoaded(); }, 8000));
        QVERIFY(w.loadingWidget()->isHidden());
        QCOMPARE(w.list(1)->contextMenuPolicy(), Qt::CustomContextMenu);
        auto *first = qobject_cast<UserInfoListItem *>(w.list(1)->itemWidget(w.list(1)->item(0)));
        // The uid comes from userID in the profile reply; addAccount() was not given one.
        QCOMPARE(first->subAccount().uid, 4321);

        doubleClickRow(w, 1, 0);
        QCOMPARE(requested.count(), 1);
        // The signal carries the platform number, 2 for Yyg, not the tab index 1. The key put in
        // openDashboards() is the account's avatar URL.
        QCOMPARE(requested.at(0).at(0).toInt(), 2);
        QCOMPARE(openDashboards(), QStringList{first->subAccount().avatarUrl});
        doubleClickRow(w, 1, 0); // already open
        doubleClickRow(w, 1, 1); // same avatar URL, same key
        QCOMPARE(requested.count(), 1);
    }

    // Without an account the key is "anonymous" plus the tab index, while the signal carries the
    // index plus one: tab 0 gives "anonymous0" and platform 1. A second press on the same tab
    // finds its key taken and requests nothing.
    void anonymousDashboardPerTab()
    {
        MainWindow w;
        w.show();
        QSignalSpy requested(&w, &MainWindow::dashboardRequested);
        QVERIFY(WidgetTestKit::press(w.trendButton()));
        QVERIFY(WidgetTestKit::press(w.trendButton()));
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toInt(), 1);
        w.tabWidget()->setCurrentIndex(1);
        QCOMPARE(w.trendButton()->text(), QStringLiteral("云购夺宝走势"));
        QVERIFY(WidgetTestKit::press(w.trendButton()));
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(1).at(0).toInt(), 2);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(openDashboards(),
                 (QStringList{QStringLiteral("anonymous0"), QStringLiteral("anonymous1")}));
        w.tabWidget()->setCurrentIndex(0);
        QCOMPARE(w.trendButton()->text(), QStringLiteral("一元夺宝走势"));
    }

    void exitRefusedWhileDashboardsOpen()
    {
        MainWindow w;
        w.show();
        // The key alone is enough to block the exit; no dashboard window exists here. No
        // MsgBoxAnswerer is set up either, since the refusal has to come before the confirmation
        // box.
        openDashboards() << QStringLiteral("anonymous0");
        w.exitMainWindow();
        QVERIFY(w.isVisible());
        const QList<ToastWidget *> toasts = w.findChildren<ToastWidget *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->label()->text(), QStringLiteral("请先关闭所有走势图界面"));
        openDashboards().clear();
    }

    // A closed dashboard frees its key: the main window may exit again.
    void closedDashboardLetsTheProgramExit()
    {
        MainWindow w;
        w.show();
        w.tabWidget()->setCurrentIndex(1);
        QVERIFY(WidgetTestKit::press(w.trendButton()));
        QCOMPARE(openDashboards(), QStringList{QStringLiteral("anonymous1")});
        // QPointer turns null when the dashboard is destroyed, which is how the test sees its
        // deletion further down.
        QPointer<DashboardWindow> dashboard;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<DashboardWindow *>(widget))
                dashboard = found;
        QVERIFY(dashboard);
        QVERIFY(dashboard->isVisible());
        QCOMPARE(dashboard->platform(), 2);
        QVERIFY(dashboard->isAnonymous());

        w.exitMainWindow(); // refused while it is open
        QVERIFY(w.isVisible());
        dashboard->closeDashboard();
        // The key is freed during closeDashboard() itself, but the window object may be deleted
        // later, so that is awaited.
        QVERIFY(openDashboards().isEmpty());
        QVERIFY(TestSupport::waitFor([&dashboard] { return dashboard.isNull(); }));
        MsgBoxAnswerer accept(true);
        w.exitMainWindow();
        QVERIFY(!w.isVisible());
    }

    void exitAsksFirst()
    {
        QTcpServer push;
        // Port 0 lets the system choose a free port, which is why the server must listen before
        // its address is written to the hosts file.
        QVERIFY(push.listen(QHostAddress::LocalHost, 0));
        QMap<HostRole, QString> roles{
            {HostRole::VendorUserPush,
             QStringLiteral("tcp://127.0.0.1:%1").arg(push.serverPort())}};
        TestSupport::writeHostsIni(roles);
        MainWindow w;
        w.show();
        w.setNickname(QStringLiteral("n"));
        QVERIFY(TestSupport::waitFor(
            [&w] { return w.pushSocket()->state() == QAbstractSocket::ConnectedState; }));

        {
            // The answerer lives only in this block, so it is gone before the accepting one is
            // created and cannot answer the second box.
            MsgBoxAnswerer cancel(false);
            w.exitMainWindow();
            QVERIFY(cancel.texts.contains(QStringLiteral("是否确认退出Vantrel夺宝助手？")));
        }
        // Cancelling must leave everything as it was: window, tray icon and push connection.
        QVERIFY(w.isVisible());
        QVERIFY(w.trayIcon()->isVisible());
        QCOMPARE(w.pushSocket()->state(), QAbstractSocket::ConnectedState);

        MsgBoxAnswerer accept(true);
        w.exitMainWindow();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.trayIcon()->isVisible());
        // Checked without waiting, so the socket has to be disconnected by the time
        // exitMainWindow() returns.
        QCOMPARE(w.pushSocket()->state(), QAbstractSocket::UnconnectedState);
    }

    void pushAnnouncesTheNameLabel()
    {
        QTcpServer push;
        QVERIFY(push.listen(QHostAddress::LocalHost, 0));
        TestSupport::writeHostsIni({{HostRole::VendorUserPush,
                                     QStringLiteral("tcp://127.0.0.1:%1").arg(push.serverPort())}});
        LogHandler::install();
        MainWindow w;
        w.setNickname(QStringLiteral("小明"));
        QVERIFY(push.waitForNewConnection(5000));
        // The socket belongs to the server object, which deletes it, so the test does not.
        QTcpSocket *peer = push.nextPendingConnection();
        QByteArray received;
        // TCP may deliver the text in pieces, so bytes are collected until the expected length is
        // reached. The length is counted in the local 8-bit encoding, not in characters.
        QVERIFY(TestSupport::waitFor([&] {
            received += peer->readAll();
            return received.size() >= QStringLiteral("reg<b>小明</b>").toLocal8Bit().size();
        }));
        // Waits a little longer so that extra bytes after the registration would show up in the
        // exact comparison.
        QTest::qWait(100);
        received += peer->readAll();
        QCOMPARE(received, QStringLiteral("reg<b>小明</b>").toLocal8Bit());

        // The length is given because the text holds a zero byte: 12 for "welcome-back", 1 for the
        // zero and 7 for "ignored" make 20. Only the part before the zero may reach the log.
        peer->write(QByteArray("welcome-back\0ignored", 20));
        peer->flush();
        QVERIFY(
            TestSupport::waitFor([] { return TestSupport::readLog().contains("welcome-back"); }));
        QVERIFY(!TestSupport::readLog().contains("ignored"));
    }

    void removingAYygAccountKeepsCounts()
    {
        routeYygLogin();
        MainWindow w;
        w.addAccount(QStringLiteral("y1"), QStringLiteral("p1"), 2, 0, QString(), 0, {});
        w.addAccount(QStringLiteral("y2"), QStringLiteral("p2"), 2, 0, QString(), 0, {});
        w.setCounts({{Platform::Yyg, 2}});
        auto *second = qobject_cast<UserInfoListItem *>(w.list(1)->itemWidget(w.list(1)->item(1)));
        QPointer<UserInfoListItem> guard(second);
        // Takes the row off the Yyg list only. The label still says 2 and subAccounts() still
        // holds both entries, so neither can be used to count the rows.
        w.onRemoveAccount(QStringLiteral("y2"), 2, second);
        QCOMPARE(w.list(1)->count(), 1);
        QCOMPARE(w.list(0)->count(), 0);
        QCOMPARE(w.countsLabel()->text(), QStringLiteral("  小号数量:2  夺宝:0  云购:2"));
        QCOMPARE(w.subAccounts().size(), 2);
        // The row's widget may outlive its list item for a while, so its deletion is awaited.
        QVERIFY(TestSupport::waitFor([&guard] { return guard.isNull(); }));
    }

    void deleteAsksThenAsksTheVendor()
    {
        routeYygLogin();
        MainWindow w;
        w.setToken(QStringLiteral("TK"));
        // The "&" would split the form body if sent as it is: the box shows "y&1", while the
        // request must carry "y%261".
        w.addAccount(QStringLiteral("y&1"), QStringLiteral("p1"), 2, 0, QString(), 0, {});
        w.tabWidget()->setCurrentIndex(1);

        w.onDeleteAccount(); // no row selected: nothing
        w.list(1)->setCurrentRow(0);
        {
            MsgBoxAnswerer cancel(false);
            w.onDeleteAccount();
            QVERIFY(cancel.texts.contains(QStringLiteral("确定删除夺宝小号：y&1？")));
        }
        // Gives a request sent despite the cancel time to be answered and remove the row.
        QTest::qWait(100);
        QCOMPARE(w.list(1)->count(), 1);

        MsgBoxAnswerer accept(true);
        w.onDeleteAccount();
        QVERIFY(TestSupport::waitFor([&w] { return w.list(1)->count() == 0; }));
        // The server also records the login requests, so the loop filters by target. Without this
        // flag the test would pass even if no deletion had been sent.
        bool sent = false;
        for (const RecordedRequest &r : m_web->requests()) {
            if (r.target == "/?act=delaccount") {
                QCOMPARE(r.body, QByteArray("account=y%261&type=2&token=TK"));
                sent = true;
            }
        }
        QVERIFY(sent);
    }

    // The vendor's answer to a first deletion removes the row while a second
    // confirmation for it is still open: confirming must not touch the gone row.
    void deletionAnsweredWhileAskingAgain()
    {
        routeYygLogin();
        ScriptedReply slowDeletion = ScriptedReply::json("{\"status\":0}");
        // The 200 ms delay leaves time for the second box to open before the first deletion is
        // answered.
        slowDeletion.delayMs = 200;
        m_web->route("POST", "/", slowDeletion);
        MainWindow w;
        w.setToken(QStringLiteral("TK"));
        w.addAccount(QStringLiteral("y1"), QStringLiteral("p1"), 2, 0, QString(), 0, {});
        w.tabWidget()->setCurrentIndex(1);
        w.list(1)->setCurrentRow(0);
        QPointer<QWidget> row = w.list(1)->itemWidget(w.list(1)->item(0));
        {
            // The block ends this answerer before the second box opens; otherwise it would confirm
            // that box too early.
            MsgBoxAnswerer accept(true);
            w.onDeleteAccount();
        }
        // The second box stays open until the first answer has removed the row.
        QTimer confirmLater;
        confirmLater.setInterval(5);
        // onDeleteAccount() does not return while its box is open, so the timer, run by the box's
        // event loop, has to press OK. It does nothing until the row's widget is gone.
        connect(&confirmLater, &QTimer::timeout, this, [&row] {
            if (!row.isNull())
                return;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<MsgBox *>(widget); box && box->isVisible())
                    box->okButton()->click();
        });
        confirmLater.start();
        w.onDeleteAccount();
        QVERIFY(row.isNull());
        QCOMPARE(w.list(1)->count(), 0);
        int deletions = 0;
        for (const RecordedRequest &r : m_web->requests())
            deletions += r.target == "/?act=delaccount";
        // Two confirmations but one request: the second finds its row gone and sends nothing.
        QCOMPARE(deletions, 1);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
