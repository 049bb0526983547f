#include "desk/MainWindow.h"
#include "shell/core/ConfigFile.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "shell/core/SecretProtection.h"
#include "signin/AppBarcodeWidget.h"
#include "signin/LoginWindow.h"
#include "tests/support/DeskOpener.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Hex digest of the UTF-8 bytes in lower case, the form in which the login request carries the
// password.
QString md5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The texts of the message boxes now on screen.
QStringList shownMessages()
{
    return WidgetTestKit::visibleMessages();
}

void closeAllMessages()
{
    WidgetTestKit::dismissMessages();
}

// The default account list, with one account each of type 1, 2 and 3. The main window keeps all
// three but counts only the first two types, so its label reads 2 in total, 1 and 1. The uid of
// the third is deliberately not a number.
const QByteArray kList =
    "{\"status\":0,\"list\":["
    "{\"account\":\"n1@163.com\",\"pwd\":\"pw-one\",\"type\":1,\"uid\":\"101\",\"nickname\":"
    "\"一号\","
    "\"avatar\":\"http://a/1.png\",\"userweb\":0},"
    "{\"account\":\"y1\",\"pwd\":\"pw-two\",\"type\":2,\"uid\":\"202\",\"nickname\":\"二号\","
    "\"avatar\":\"\",\"userweb\":555},"
    "{\"account\":\"odd\",\"pwd\":\"pw-three\",\"type\":3,\"uid\":\"x\",\"nickname\":\"\","
    "\"avatar\":\"\",\"userweb\":0}]}";

} // namespace

// Catches what the window would open in the browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    // In order of arrival. The catcher lives through all tests, so init() has to clear this.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by name through the meta-object system, so it must remain a slot
    // called open that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestLoginWindow : public QObject
{
    Q_OBJECT

private:
    // Made anew for each row, so its request count starts at zero and its address is known only
    // after init().
    std::unique_ptr<TestHttpServer> m_server;
    BrowserCatcher m_browser;

    // Answers the two vendor calls, which share the path / and differ only in the query, so the
    // whole target is compared. The login reply is fixed at this call, while m_listReply is read
    // when the request arrives and may still be changed later. Other targets get a 404.
    void routeLogin(const QByteArray &reply)
    {
        m_server->setFallback([this, reply](const RecordedRequest &r) {
            if (r.target == "/?act=login")
                return ScriptedReply::json(reply);
            if (r.target == "/?act=listacc")
                return ScriptedReply::json(m_listReply);
            return ScriptedReply::withStatus(404);
        });
    }
    QByteArray m_listReply = kList;

    // Compares the whole target, query included, and keeps the server's order. The result is empty
    // if nothing matched, so check that before taking first().
    QList<RecordedRequest> vendorRequests(const QByteArray &target) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : m_server->requests()) {
            if (r.target == target)
                out << r;
        }
        return out;
    }

    // Only sets the texts; nothing is sent until login() is called.
    static void fill(LoginWindow &w, const QString &account, const QString &password)
    {
        w.accountEdit()->setText(account);
        w.passwordEdit()->setText(password);
    }

private slots:
    void initTestCase()
    {
        // Installed before the first window is built, because logHoldsNoSecrets() later reads what
        // was logged.
        LogHandler::install();
        // Whatever reaches the system's opener, in any scheme, is caught here.
        for (const char *scheme : {"http", "https", "file", "smb", "ftp", "javascript", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_browser, "open");
    }

    void init()
    {
        TestSupport::cleanWorkingDirectory();
        m_server = std::make_unique<TestHttpServer>();
        QMap<HostRole, QString> roles;
        // All roles lead to the test server except the push role. That one gets a tcp address of
        // its own, so push connections do not disturb the request counts.
        for (HostRole role : HostRoles::all())
            roles.insert(role, role == HostRole::VendorUserPush
                                   ? QStringLiteral("tcp://127.0.0.1:1")
                                   : m_server->baseUrl());
        // The server has to run before this, since its base URL goes into the file.
        TestSupport::writeHostsIni(roles);
        m_listReply = kList;
        m_browser.opened.clear();
    }

    // Messages and windows go before the server, so no window is left that could still send to it.
    void cleanup()
    {
        closeAllMessages();
        WidgetTestKit::closeAllWindows();
        m_server.reset();
    }

    void inputChecks_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Outer blanks do not count towards the length: nine characters are typed, five remain,
        // and six are needed.
        QTest::newRow("five plus blanks")
            << QStringLiteral("13800138000") << QStringLiteral("  12345  ")
            << QStringLiteral("密码错误,最少6位");
        QTest::newRow("empty password")
            << QStringLiteral("13800138000") << QString() << QStringLiteral("密码错误,最少6位");
        // An account needs 11 characters; this row has 10 and the next one 12.
        QTest::newRow("short account") << QStringLiteral("1380013800") << QStringLiteral("123456")
                                       << QStringLiteral("用户名格式错误");
        QTest::newRow("long account") << QStringLiteral("138001380001") << QStringLiteral("123456")
                                      << QStringLiteral("用户名格式错误");
        // Both fields are too short, yet only the password's message is expected, which fixes the
        // order of the checks.
        QTest::newRow("password checked first")
            << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("密码错误,最少6位");
    }
    void inputChecks()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, account, password);
        w.login();
        QCOMPARE(shownMessages(), QStringList{message});
        QVERIFY(w.loginButton()->isEnabled());
        // Gives a request sent by mistake time to arrive before the count is read.
        QTest::qWait(50);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void loginRequestIsExact_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        // The blanks are part of the hashed password, although the length check leaves them out.
        QTest::newRow("blanks kept") << QStringLiteral("13800138000") << QStringLiteral(" abcdef ");
        // Letters are accepted because only the length of 11 is checked. The special characters of
        // the password need no escaping in the body, as only its digest is sent.
        QTest::newRow("letters account")
            << QStringLiteral("abcdefghijk") << QStringLiteral("p&w=d+#1");
        // Passes the length check without its blanks but is sent with them, as
        // mobile=%2013800138000%20.
        QTest::newRow("padded account")
            << QStringLiteral(" 13800138000 ") << QStringLiteral("123456");
    }
    void loginRequestIsExact()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        // A refusal, so no list request follows the login.
        routeLogin("{\"status\":1}");
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, account, password);
        w.login();
        // Checked before events are processed: login() itself must lock the button and show the
        // busy label, since the reply will undo both.
        QVERIFY(!w.loginButton()->isEnabled());
        QVERIFY(!w.busyLabel()->isHidden());
        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest r = m_server->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/?act=login"));
        QCOMPARE(QString::fromUtf8(r.body),
                 QStringLiteral("mobile=") +
                     QString::fromLatin1(account.toUtf8().toPercentEncoding()) +
                     QStringLiteral("&pwd=") + md5(password));
        // The header's value begins with the header's own name, and the test pins it in just that
        // form.
        QVERIFY(r.header("User-Agent").startsWith("User-Agent:Mozilla/5.0 (Windows NT 5.1)"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    // From the keyboard alone: Tab walks user name, password, 登录; Enter there signs in, once.
    void keyboardOnly_data()
    {
        QTest::addColumn<int>("tabs"); // pressed after the password, before Enter
        QTest::addColumn<int>("backTabs");
        QTest::newRow("enter in the password") << 0 << 0;
        QTest::newRow("enter on 登录") << 1 << 0;
        // One Tab goes from the password to the button, and two steps back lead over the password
        // to the user name.
        QTest::newRow("enter in the user name") << 1 << 2;
    }
    void keyboardOnly()
    {
        QFETCH(int, tabs);
        QFETCH(int, backTabs);
        // The login never gets its answer, so it is still running when Enter
        // is pressed again.
        m_server->setFallback([](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json("{\"status\":1}");
            // Keeps the request open, so the button stays locked for the rest of the test.
            r.hang = true;
            return r;
        });
        LoginWindow w;
        w.show();
        // Key presses follow the focus, and a window has a reliable focus only once it is active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus arrives with the event loop, so this is tried repeatedly instead of once.
        QTRY_COMPARE(w.focusWidget(), w.accountEdit());
        QTest::keyClicks(w.focusWidget(), QStringLiteral("13800138000"));
        QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), w.passwordEdit());
        QTest::keyClicks(w.focusWidget(), QStringLiteral("abcdef"));
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        if (tabs > 0)
            QCOMPARE(w.focusWidget(), w.loginButton());
        for (int i = 0; i < backTabs; ++i)
            QTest::keyClick(w.focusWidget(), Qt::Key_Backtab);
        // Shows that the walk with Tab neither changed a field nor sent characters to the wrong
        // one.
        QCOMPARE(w.accountEdit()->text(), QStringLiteral("13800138000"));
        QCOMPARE(w.passwordEdit()->text(), QStringLiteral("abcdef"));

        // Return is pressed here and the keypad's Enter below, so both keys are covered.
        QTest::keyClick(w.focusWidget(), Qt::Key_Return);
        QVERIFY(m_server->waitForRequests(1, 15000)); // a busy machine is slow, never wrong
        QCOMPARE(m_server->requests().first().target, QByteArray("/?act=login"));
        QVERIFY(!w.loginButton()->isEnabled());
        // While that login runs, Enter sends no second one.
        QTest::keyClick(w.passwordEdit(), Qt::Key_Enter);
        // Time for a second request to arrive, if one had been sent.
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 1);
    }

    void refusedLogin_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("status 1") << QByteArray("{\"status\":1,\"info\":\"bad\"}");
        QTest::newRow("not json") << QByteArray("<html>502</html>");
        // A success status without a token counts as a refusal too, since the list request could
        // not be made without one.
        QTest::newRow("status 0 no token") << QByteArray("{\"status\":0}");
    }
    void refusedLogin()
    {
        QFETCH(QByteArray, reply);
        routeLogin(reply);
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, QStringLiteral("13800138000"), QStringLiteral("abcdef"));
        w.login();
        QVERIFY(TestSupport::waitFor([] { return !shownMessages().isEmpty(); }));
        QCOMPARE(shownMessages(), QStringList{QStringLiteral("用户名或密码错误")});
        QVERIFY(w.busyLabel()->isHidden());
        QVERIFY(w.loginButton()->isEnabled());
        // No account list is asked for after a refusal.
        QCOMPARE(vendorRequests("/?act=listacc").size(), 0);
    }

    void handOverWithAccounts()
    {
        routeLogin("{\"status\":0,\"token\":\"TOKEN-1\",\"qq\":\"12345\",\"nickname\":\"小明\"}");
        auto *w = new LoginWindow;
        DeskOpener desk(w);
        // The window closes itself at the hand-over. With deletion on close it could be gone by
        // then, and the checks on w below would read freed memory.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        fill(*w, QStringLiteral("13800138000"), QStringLiteral("abcdef"));
        w->login();
        QVERIFY(TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }));
        const QList<RecordedRequest> list = vendorRequests("/?act=listacc");
        QCOMPARE(list.size(), 1);
        // The token from the login reply is passed on unchanged.
        QCOMPARE(list.first().body, QByteArray("token=TOKEN-1&type=0"));
        QCOMPARE(list.first().method, QByteArray("POST"));

        MainWindow *main = desk.mainWindow();
        QVERIFY(main->isVisible());
        QVERIFY(!w->isVisible());
        // The closed login window keeps no window and no pixels.
        QVERIFY(!w->windowHandle());
        QCOMPARE(main->token(), QStringLiteral("TOKEN-1"));
        QCOMPARE(main->nameLabel()->text(), QStringLiteral("<b>小明</b>"));
        // The third account is of type 3 and appears in none of these numbers, though
        // subAccounts() below still holds it.
        QCOMPARE(main->countsLabel()->text(), QStringLiteral("  小号数量:2  夺宝:1  云购:1"));
        QCOMPARE(main->subAccounts().size(), 3);
        const SubAccount &first = main->subAccounts().at(0);
        QCOMPARE(first.account, QStringLiteral("n1@163.com"));
        QCOMPARE(first.password, QStringLiteral("pw-one"));
        // The vendor sends the uid as the text "101" and it is kept as a number. The separate uid
        // field stays 0 after the hand-over.
        QCOMPARE(first.vendorUid, 101);
        QCOMPARE(first.vendorAvatar, QStringLiteral("http://a/1.png"));
        QCOMPARE(first.uid, 0);
        QCOMPARE(main->subAccounts().at(1).userWeb, 555);
        QCOMPARE(main->subAccounts().at(2).type, 3);
        // One entry in each list, as types 1 and 2 occur once each.
        QCOMPARE(main->list(0)->count(), 1);
        QCOMPARE(main->list(1)->count(), 1);
        delete main;
        delete w;
    }

    void allYygAccountsCountAsYyg()
    {
        // These entries carry only account and type, so the test also shows that absent fields do
        // not drop an account.
        m_listReply = "{\"status\":0,\"list\":[{\"account\":\"a\",\"type\":2},{\"account\":\"b\","
                      "\"type\":2}]}";
        routeLogin("{\"status\":0,\"token\":\"T\",\"nickname\":\"\"}");
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, QStringLiteral("13800138000"), QStringLiteral("abcdef"));
        w.login();
        QVERIFY(TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }));
        // An empty nickname shows the account instead.
        QCOMPARE(desk.mainWindow()->nameLabel()->text(), QStringLiteral("<b>13800138000</b>"));
        QCOMPARE(desk.mainWindow()->countsLabel()->text(),
                 QStringLiteral("  小号数量:2  夺宝:0  云购:2"));
        delete desk.mainWindow();
    }

    void listInfoNone_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("opens");
        // Status 1 with the info "none" means that the user has no accounts yet, which is a normal
        // start. Other failures of the list do not open the main window.
        QTest::newRow("none") << QByteArray("{\"status\":1,\"info\":\"none\"}") << true;
        QTest::newRow("other info") << QByteArray("{\"status\":1,\"info\":\"busy\"}") << false;
        QTest::newRow("not json") << QByteArray("oops") << false;
    }
    void listInfoNone()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, opens);
        m_listReply = list;
        routeLogin("{\"status\":0,\"token\":\"T\",\"nickname\":\"N\"}");
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, QStringLiteral("13800138000"), QStringLiteral("abcdef"));
        w.login();
        QVERIFY(
            TestSupport::waitFor([this] { return !vendorRequests("/?act=listacc").isEmpty(); }));
        // The request has been seen, but its answer still has to be handled. The same wait gives a
        // main window that should not open the time to appear.
        QTest::qWait(100);
        QCOMPARE(desk.mainWindow() != nullptr, opens);
        if (opens) {
            QCOMPARE(desk.mainWindow()->countsLabel()->text(),
                     QStringLiteral("  小号数量:0  夺宝:0  云购:0"));
            QVERIFY(desk.mainWindow()->subAccounts().isEmpty());
            delete desk.mainWindow();
        } else {
            // The window stays busy until the user closes it.
            QVERIFY(!w.busyLabel()->isHidden());
            QVERIFY(!w.loginButton()->isEnabled());
            QVERIFY(shownMessages().isEmpty());
        }
    }

    void rememberedLogin_data()
    {
        QTest::addColumn<int>("remember");
        QTest::addColumn<bool>("autoLogin");
        // Whether a login goes out by itself, and in the next column whether the fields are filled
        // from the saved values.
        QTest::addColumn<bool>("sends");
        QTest::addColumn<bool>("filled");
        QTest::newRow("remembered auto") << 1 << true << true << true;
        QTest::newRow("remembered only") << 1 << false << false << true;
        // Automatic login has no effect unless the login is remembered as well.
        QTest::newRow("auto not remembered") << 0 << true << false << false;
        // Only the value 1 counts as remembered; 2 is not read as true.
        QTest::newRow("remeber 2") << 2 << true << false << false;
    }
    void rememberedLogin()
    {
        QFETCH(int, remember);
        QFETCH(bool, autoLogin);
        QFETCH(bool, sends);
        QFETCH(bool, filled);
        {
            // The block ends before the window is built, so the settings are written and the
            // handle is released when LoginWindow reads them.
            auto config = ConfigFile::open();
            config->setValue(ConfigFile::kRemember, remember);
            config->setValue(ConfigFile::kUsername, QStringLiteral("13800138000"));
            ConfigFile::setRememberedPassword(*config, QStringLiteral("remembered1"));
            config->setValue(ConfigFile::kAutoLogin, autoLogin);
            config->sync();
        }
        routeLogin("{\"status\":1}");
        LoginWindow w; // never shown: an auto-login goes out while the window is built
        DeskOpener desk(&w);
        QCOMPARE(w.accountEdit()->text(), filled ? QStringLiteral("13800138000") : QString());
        QCOMPARE(w.passwordEdit()->text(), filled ? QStringLiteral("remembered1") : QString());
        QCOMPARE(w.rememberBox()->isChecked(), filled);
        // Where nothing should be sent, the wait must run out, so it is cut to 300 ms; a real
        // login gets five seconds.
        QCOMPARE(m_server->waitForRequests(1, sends ? 5000 : 300), sends);
        // The digest is that of the clear password, so the stored form was turned back before
        // hashing.
        if (sends)
            QVERIFY(m_server->requests().first().body.endsWith(
                md5(QStringLiteral("remembered1")).toLatin1()));
    }

    void savingTheLogin_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void savingTheLogin()
    {
        QFETCH(bool, remember);
        {
            // Leaves an older login of another user, with its password in clear text, which the
            // new login has to replace or remove.
            auto config = ConfigFile::open();
            config->setValue(ConfigFile::kRemember, 1);
            config->setValue(ConfigFile::kUsername, QStringLiteral("13900000000"));
            config->setValue(ConfigFile::kPasswd, QStringLiteral("oldclear1"));
            config->sync();
        }
        // A failed list keeps the main window from opening. The settings are already saved when
        // the list request goes out, so waiting for that request is enough.
        m_listReply = "{\"status\":1,\"info\":\"later\"}";
        routeLogin("{\"status\":0,\"token\":\"T\"}");
        LoginWindow w;
        DeskOpener desk(&w);
        w.rememberBox()->setChecked(remember);
        fill(w, QStringLiteral("13800138000"), QStringLiteral("Secret#12"));
        w.login();
        QVERIFY(
            TestSupport::waitFor([this] { return !vendorRequests("/?act=listacc").isEmpty(); }));
        // Read as raw bytes, because ConfigFile hands the password back in clear form and would
        // hide how it is stored.
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(!raw.contains("Secret#12"));
        auto config = ConfigFile::open();
        QCOMPARE(config->value(ConfigFile::kRemember).toInt(), remember ? 1 : 0);
        // Without the box ticked the old user name is emptied, not kept, and the same holds for
        // the password below.
        QCOMPARE(config->value(ConfigFile::kUsername).toString(),
                 remember ? QStringLiteral("13800138000") : QString());
        QCOMPARE(ConfigFile::rememberedPassword(*config),
                 remember ? QStringLiteral("Secret#12") : QString());
    }

    // A password that cannot be protected here is not remembered at all: a
    // remembered login with an empty password would fail at the next start.
    void unprotectablePasswordIsNotRemembered()
    {
        const QString keyPath = SecretProtection::keyFilePath();
        QDir().mkpath(QFileInfo(keyPath).absolutePath());
        // A key left from before could be in the way with other rights, so the file is made anew.
        QFile::remove(keyPath);
        {
            QFile key(keyPath);
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write(QByteArray(32, 'k'));
        }
        // Readable by others: the key is refused, so nothing can be protected.
        QVERIFY(QFile::setPermissions(keyPath,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // Confirms the starting condition: an empty result is how protect() reports failure.
        QVERIFY(SecretProtection::protect(QStringLiteral("x")).isEmpty());

        m_listReply = "{\"status\":1,\"info\":\"later\"}";
        routeLogin("{\"status\":0,\"token\":\"T\"}");
        // Two logins with two windows, needed to tell a message shown once from one shown at each
        // login.
        for (int attempt = 0; attempt < 2; ++attempt) {
            LoginWindow w;
            w.rememberBox()->setChecked(true);
            fill(w, QStringLiteral("13800138000"), QStringLiteral("Secret#12"));
            w.login();
            // The server is the same for both rounds and its list keeps growing, so the first
            // waits for one request and the second for two.
            QVERIFY(TestSupport::waitFor(
                [this, attempt] { return vendorRequests("/?act=listacc").size() == attempt + 1; }));
            auto config = ConfigFile::open();
            // Zero even though the box was ticked, and the user name and password are left empty
            // with it.
            QCOMPARE(config->value(ConfigFile::kRemember).toInt(), 0);
            QCOMPARE(config->value(ConfigFile::kUsername).toString(), QString());
            QCOMPARE(config->value(ConfigFile::kPasswd).toString(), QString());
        }
        // Said once, not at every login.
        QCOMPARE(shownMessages(), QStringList{LoginWindow::kNotRememberedText});
        // Otherwise later tests would meet the refused key and could not save a password either.
        QFile::remove(keyPath);
    }

    void thirdPartyLogin_data()
    {
        QTest::addColumn<bool>("weixin");
        QTest::newRow("wechat") << true;
        QTest::newRow("qq") << false;
    }
    void thirdPartyLogin()
    {
        QFETCH(bool, weixin);
        const QByteArray startPath =
            weixin ? "/oauth/wechat/qrcode.php" : "/oauth/qq/getloginurl.php";
        // Both addresses lie on the test server, since pages and check addresses elsewhere are
        // refused, as the tests further down show.
        const QByteArray checkUrl = m_server->baseUrl().toUtf8() + "/oauth/check.php?sid=42";
        const QByteArray loginUrl = m_server->baseUrl().toUtf8() + "/auth";
        int polls = 0;
        m_server->route("GET", startPath,
                        ScriptedReply::json("{\"status\":1,\"loginurl\":\"" + loginUrl +
                                            "\",\"checkurl\":\"" + checkUrl + "\"}"));
        m_server->route("GET", "/oauth/check.php", [&polls](const RecordedRequest &) {
            ++polls;
            // Status 1 means that the user has not finished yet, so polling has to go on to the
            // second answer, which brings the token. That makes exactly two polls.
            if (polls == 1)
                return ScriptedReply::json("[{\"status\":1}]"); // bracketed: still accepted
            // The value of tokenjson is itself a JSON text inside a string, hence the doubled
            // escapes. It has the same shape as the reply to a password login.
            return ScriptedReply::json(
                "{\"status\":2,\"tokenjson\":\"{\\\"status\\\":0,\\\"token\\\":\\\"QQTOKEN\\\","
                "\\\"nickname\\\":\\\"Q友\\\",\\\"qq\\\":\\\"9\\\"}\"}");
        });
        // The route is given by path alone and takes the list request with its query. The info
        // "none" lets the main window open without accounts.
        m_server->route("POST", "/", ScriptedReply::json("{\"status\":1,\"info\":\"none\"}"));
        LoginWindow w;
        DeskOpener desk(&w);
        weixin ? w.loginbyweixin() : w.loginbyqq();
        // Longer than the default wait, because time passes between two polls.
        QVERIFY(TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }, 8000));
        QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(QString::fromUtf8(loginUrl))});
        QCOMPARE(polls, 2);
        QCOMPARE(w.session().token, QStringLiteral("QQTOKEN"));
        QCOMPARE(w.session().nickname, QStringLiteral("Q友"));
        // The timer must stop once the token is there, or a finished login would go on asking.
        QVERIFY(!w.pollTimer()->isActive());
        QCOMPARE(vendorRequests("/?act=listacc").first().body, QByteArray("token=QQTOKEN&type=0"));
        QCOMPARE(desk.mainWindow()->nameLabel()->text(), QStringLiteral("<b>Q友</b>"));
        delete desk.mainWindow();
    }

    void thirdPartyLoginOpensOnlyVendorPages_data()
    {
        QTest::addColumn<QString>("loginUrl");
        QTest::addColumn<bool>("opened");
        // The rows are filled before init() has started their server, so its address stands here
        // as a mark that the test replaces.
        QTest::newRow("vendor page") << QStringLiteral("%HOME%/oauth/authorize.php?sid=1") << true;
        QTest::newRow("smb share")
            << QStringLiteral("smb://attacker.example/share/setup.exe") << false;
        QTest::newRow("file on a host")
            << QStringLiteral("file://attacker.example/share/x.exe") << false;
        // Has no host at all, so it is the scheme that rules it out.
        QTest::newRow("local file") << QStringLiteral("file:///bin/sh") << false;
        QTest::newRow("foreign host") << QStringLiteral("http://attacker.example/login") << false;
        // The host is the same as the test server's and only the port differs, so the port has to
        // match too.
        QTest::newRow("foreign port") << QStringLiteral("http://127.0.0.1:1/login") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://attacker.example/x") << false;
    }

    // The login page the server names reaches the system's opener only when it is a
    // web page of the vendor's; polling goes on either way.
    void thirdPartyLoginOpensOnlyVendorPages()
    {
        QFETCH(QString, loginUrl);
        QFETCH(bool, opened);
        loginUrl.replace(QStringLiteral("%HOME%"), m_server->baseUrl());
        m_server->route("GET", "/oauth/qq/getloginurl.php",
                        ScriptedReply::json("{\"status\":1,\"loginurl\":\"" + loginUrl.toUtf8() +
                                            "\",\"checkurl\":\"" + m_server->baseUrl().toUtf8() +
                                            "/check\"}"));
        m_server->route("GET", "/check", ScriptedReply::json("{\"status\":1}"));
        LoginWindow w;
        DeskOpener desk(&w);
        w.show();
        // The click below goes to the native window, which must exist and be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QPushButton *qq = w.findChild<QPushButton *>(QStringLiteral("qqButton"));
        QVERIFY(qq);
        // Clicks the real button instead of calling loginbyqq(), so its connection is tested as
        // well. The button's centre is translated into window coordinates.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, qq->mapTo(&w, qq->rect().center()));
        // A poll shows that the login goes on even when the page was refused. By then the decision
        // about opening it has been made.
        QVERIFY(TestSupport::waitFor([this] { return !vendorRequests("/check").isEmpty(); }));
        if (opened)
            QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(loginUrl)});
        else
            QCOMPARE(m_browser.opened, QList<QUrl>());
    }

    void thirdPartyCheckUrlStaysOnVendorWeb_data()
    {
        QTest::addColumn<QString>("checkUrl");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("foreign port") << QStringLiteral("%OTHER%/check");
        QTest::newRow("foreign host") << QStringLiteral("http://attacker.example/check");
        // Escaped for the JSON answer it goes into.
        QTest::newRow("data") << QStringLiteral("data:application/json,{\\\"status\\\":2}");
    }

    // A check URL off the vendor's web site is never polled, nor its login page opened.
    void thirdPartyCheckUrlStaysOnVendorWeb()
    {
        QFETCH(QString, checkUrl);
        TestHttpServer other;
        // This server would answer properly, so a count of zero means that it was not asked.
        other.route("GET", "/check", ScriptedReply::json("{\"status\":1}"));
        checkUrl.replace(QStringLiteral("%OTHER%"), other.baseUrl());
        // The login page alone would be acceptable here; it must stay closed because of the check
        // address that comes with it.
        m_server->route("GET", "/oauth/wechat/qrcode.php",
                        ScriptedReply::json("{\"status\":1,\"loginurl\":\"" +
                                            m_server->baseUrl().toUtf8() +
                                            "/auth\",\"checkurl\":\"" + checkUrl.toUtf8() + "\"}"));
        LoginWindow w;
        DeskOpener desk(&w);
        w.loginbyweixin();
        QVERIFY(m_server->waitForRequests(1));
        // Proving that nothing follows: a second of polling would have asked once.
        QTest::qWait(1300);
        QCOMPARE(other.requestCount(), 0);
        // The one request is the start of the login itself.
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(w.checkUrl().isEmpty());
        QVERIFY(!w.pollTimer()->isActive());
        QVERIFY(m_browser.opened.isEmpty());
    }

    void thirdPartyBadTokenJson()
    {
        m_server->route("GET", "/oauth/wechat/qrcode.php",
                        ScriptedReply::json("{\"status\":1,\"loginurl\":\"http://127.0.0.1/a\","
                                            "\"checkurl\":\"" +
                                            m_server->baseUrl().toUtf8() + "/check\"}"));
        // The outer status 2 reports a finished login, but the inner text has status 3 and no
        // token, so there is nothing to sign in with.
        m_server->route("GET", "/check",
                        ScriptedReply::json("{\"status\":2,\"tokenjson\":\"{\\\"status\\\":3}\"}"));
        LoginWindow w;
        DeskOpener desk(&w);
        w.loginbyweixin();
        // The start of the login and one poll.
        QVERIFY(m_server->waitForRequests(2));
        QTest::qWait(200);
        QVERIFY(!w.pollTimer()->isActive());
        QVERIFY(w.session().token.isEmpty());
        QVERIFY(desk.mainWindow() == nullptr);
        QCOMPARE(vendorRequests("/?act=listacc").size(), 0);
        // Unlike a refused password login, this failure ends without a message.
        QVERIFY(shownMessages().isEmpty());
    }

    void thirdPartyStartRefused()
    {
        // Zero is the refusal here, whereas in the reply to a password login zero means success.
        m_server->route("GET", "/oauth/qq/getloginurl.php", ScriptedReply::json("{\"status\":0}"));
        LoginWindow w;
        DeskOpener desk(&w);
        w.loginbyqq();
        QVERIFY(m_server->waitForRequests(1));
        QTest::qWait(100);
        QVERIFY(w.checkUrl().isEmpty());
        QVERIFY(m_browser.opened.isEmpty());
        QCOMPARE(m_server->requestCount(), 1);
    }

    void appPicture_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << true;
        QTest::newRow("not a picture") << false;
    }
    void appPicture()
    {
        QFETCH(bool, picture);
        // Both answers are successful ones, so only the content decides whether a picture can be
        // shown.
        m_server->route(
            "GET", "/down_app.png",
            picture ? ScriptedReply::ok(TestSupport::pngBytes(Qt::blue, QSize(20, 30)), "image/png")
                    : ScriptedReply::ok("<html>gone</html>"));
        LoginWindow w;
        DeskOpener desk(&w);
        w.downapp();
        auto *barcode = w.findChild<AppBarcodeWidget *>();
        QVERIFY(barcode);
        QVERIFY(barcode->isModal());
        QCOMPARE(barcode->size(), QSize(300, 360));
        // Read before the event loop runs again, so the waiting text is still in place.
        QCOMPARE(barcode->pictureLabel()->text(), QStringLiteral("地址获取中,请稍后..."));
        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest r = m_server->requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/down_app.png"));
        QVERIFY(r.header("User-Agent").startsWith("User-Agent:Mozilla/5.0 (Windows NT 5.1)"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The waiting text goes away in both cases, which makes it a usable sign that the reply
        // has been handled.
        QVERIFY(
            TestSupport::waitFor([barcode] { return barcode->pictureLabel()->text().isEmpty(); }));
        // The label returns a null pointer when it has no picture, so the pointer is tested before
        // its content.
        const QPixmap *shown = barcode->pictureLabel()->pixmap();
        QCOMPARE(shown != nullptr && !shown->isNull(), picture);
        // The picture keeps its own size of 20 by 30 and is not scaled to the dialog.
        if (picture)
            QCOMPARE(shown->size(), QSize(20, 30));
    }

    void logHoldsNoSecrets()
    {
        // The token and the password are unusual texts, so that finding one in the log cannot be
        // chance.
        routeLogin("{\"status\":0,\"token\":\"TOKEN-LOGCHECK-77\",\"nickname\":\"N\"}");
        LoginWindow w;
        DeskOpener desk(&w);
        fill(w, QStringLiteral("13800138000"), QStringLiteral("Pw-LogCheck-55"));
        w.login();
        QVERIFY(TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }));
        QTest::qWait(100);
        const QByteArray log = TestSupport::readLog();
        // Proves that replies are logged at all; with an empty log the checks below would pass
        // without meaning anything.
        QVERIFY(log.contains("LoginWindow reply:"));
        // The digest is as good as the password for signing in, so it must not be logged either.
        // The last two come from the account list in kList.
        for (const QByteArray &secret :
             {QByteArray("Pw-LogCheck-55"), md5(QStringLiteral("Pw-LogCheck-55")).toLatin1(),
              QByteArray("TOKEN-LOGCHECK-77"), QByteArray("pw-one"), QByteArray("pw-two")})
            QVERIFY2(!log.contains(secret), secret.constData());
        delete desk.mainWindow();
    }
};

// Needs a full QApplication, since the tests build real widgets.
QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
