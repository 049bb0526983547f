#include "AddAccountFixtures.h"

#include "accounts/UserInfoListItem.h"
#include "accounts/add/AddAccountWindow.h"
#include "desk/MainWindow.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QUrlQuery>
#include <QtTest>

#include <cstdlib>
#include <memory>

using namespace AddAccountFixtures;

namespace {

// Holds signs that change under encoding, so the raw and the escaped token differ. The body checks
// can then tell them apart, and the log check has to look for both.
const QString kToken = QStringLiteral("vendor-token+/=42");

QStringList toastTexts(const QWidget *window)
{
    return WidgetTestKit::toastTexts(window);
}

// Uses the application's own encoder, so the expected bodies here follow whatever it does. The
// encoding itself is pinned with literal text in TestAddAccountProtocol::addAccountBody.
QByteArray enc(const QString &value)
{
    return Http::encodeTyped(value).toLatin1();
}

// "key=value" pairs of a form body or query, in order, values as sent.
QList<QPair<QByteArray, QByteArray>> pairs(const QByteArray &form)
{
    // A list, not a map, because a key may occur twice and the order matters, as with "token" in
    // the NetEase login form.
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray &part : form.split('&')) {
        // The first equals sign parts key and value, so "k=a=b" gives the value "a=b". A part
        // without one gets an empty value.
        const int eq = part.indexOf('=');
        out.append({part.left(eq), eq < 0 ? QByteArray() : part.mid(eq + 1)});
    }
    return out;
}

} // namespace

class TestAddAccountWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCertificateAuthority> m_ca;
    std::unique_ptr<TestHttpServer> m_passport; // NeteasePassport and YygPassport, HTTPS
    std::unique_ptr<TestHttpServer> m_web;      // every HTTP role
    std::unique_ptr<QWidget> m_host;            // a parent that is not the main window

    // The Host header expected on requests to the HTTP server. The port is read at the time of the
    // call because init starts new servers.
    QByteArray webHost() const { return "127.0.0.1:" + QByteArray::number(m_web->port()); }
    QByteArray passportHost() const
    {
        return "127.0.0.1:" + QByteArray::number(m_passport->port());
    }

    // The login is answered by the HTTPS server and the profile page by the HTTP server, so the
    // two replies are scripted in different places.
    void routeNetease(const ScriptedReply &login, const ScriptedReply &profile)
    {
        m_passport->route("POST", "/logins.jsp", login);
        m_web->route("GET", "/user/index.do", profile);
    }
    // Needs running servers, since the avatar address in the page is built from the HTTP server's
    // own address. The cookie value is looked for again in the profile request and in the log, and
    // the user id 123456 comes back as both uid and userweb in the vendor's form.
    void routeNeteaseSuccess()
    {
        routeNetease(
            withSessionCookie(ScriptedReply::ok(passportSuccessPage()), "0123456789abcdefSESSION"),
            ScriptedReply::ok(
                profilePage("小明", m_web->baseUrl().toUtf8() + "/face/a.png", "123456")));
    }
    // Both requests use the path /JPData, so the server that receives one tells login from login
    // info.
    void routeYyg(const ScriptedReply &login, const ScriptedReply &info)
    {
        m_passport->route("GET", "/JPData", login);
        m_web->route("GET", "/JPData", info);
    }
    // The wrappers are fixed as jsonp1 and jsonp2, although the dialog asks for a callback name
    // that carries a time stamp. The add succeeds all the same, so the names need not match.
    void routeYygSuccess()
    {
        routeYyg(ScriptedReply::ok("jsonp1({\"state\":0,\"num\":0})"),
                 ScriptedReply::ok("jsonp2({\"username\":\"云友\",\"userID\":4321,"
                                   "\"userPhoto\":\"face 1.png\",\"userWeb\":\"777\"})"));
    }
    // The route is keyed on the path "/" alone; act=addaccount stands in the query and is checked
    // separately.
    void routeVendor(const ScriptedReply &reply) { m_web->route("POST", "/", reply); }

    // The parent owns the dialog, so callers must not delete the pointer they get. With m_host as
    // the parent it goes away in cleanup. The token is set before the dialog is shown because the
    // vendor request at the end of an add carries it.
    AddAccountWindow *openDialog(QWidget *parent, int type, const QString &account,
                                 const QString &password)
    {
        auto *dialog = new AddAccountWindow(parent);
        dialog->setToken(kToken);
        dialog->setPlatform(type);
        dialog->accountEdit()->setText(account);
        dialog->passwordEdit()->setText(password);
        dialog->show();
        return dialog;
    }

    // Sums both servers, so the number tells how far an add came: 1 is the login, 2 adds the
    // profile or login info, 3 adds the vendor.
    int totalRequests() const { return m_passport->requestCount() + m_web->requestCount(); }

private slots:
    void initTestCase()
    {
        // logKeepsSecrets reads the log back at the end, so the handler is put in place before any
        // request is made.
        LogHandler::install();
        m_ca = std::make_unique<TestCertificateAuthority>();
        // If this check fails, QtTest runs none of the test functions, and the error text tells
        // why.
        QVERIFY2(m_ca->isValid(), qPrintable(m_ca->errorText()));
    }

    // QtTest calls this before each test function and before each data row. New servers start with
    // no recorded requests, which is what lets the tests compare exact counts.
    void init()
    {
        TestSupport::startPlatformServers(*m_ca, m_passport, m_web);
        m_host = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        // The order matters: windows are closed first, then the parent deletes its dialogs, and
        // the servers go last, so that no dialog outlives the servers it talks to.
        WidgetTestKit::closeAllWindows();
        m_host.reset();
        m_passport.reset();
        m_web.reset();
    }

    void layout()
    {
        AddAccountWindow dialog(m_host.get());
        QCOMPARE(dialog.size(), QSize(335, 365));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.titleWidget()->buttonStyle(), 2);

        QComboBox *combo = dialog.platformCombo();
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("网易一元夺宝"));
        QCOMPARE(combo->itemData(0).toInt(), 1);
        QCOMPARE(combo->itemText(1), QStringLiteral("一元云购"));
        QCOMPARE(combo->itemData(1).toInt(), 2);
        dialog.setPlatform(2);
        QCOMPARE(combo->currentIndex(), 1);
        dialog.setPlatform(1);
        QCOMPARE(combo->currentIndex(), 0);

        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.accountEdit()->echoMode(), QLineEdit::Normal);
        for (QWidget *field :
             {static_cast<QWidget *>(combo), static_cast<QWidget *>(dialog.accountEdit()),
              static_cast<QWidget *>(dialog.passwordEdit())})
            QCOMPARE(field->height(), 25);
        QCOMPARE(dialog.addButton()->text(), QStringLiteral("添加"));
        QCOMPARE(dialog.addButton()->objectName(), QStringLiteral("greenButton"));
        QCOMPARE(dialog.addButton()->size(), QSize(200, 40));

        auto *form = dialog.findChild<QFormLayout *>(QStringLiteral("m_FormLayout"));
        QVERIFY(form);
        QCOMPARE(form->verticalSpacing(), 15);
        QCOMPARE(form->horizontalSpacing(), 10);
        QCOMPARE(form->contentsMargins(), QMargins(40, 20, 40, 10));
        QStringList labels;
        for (int row = 0; row < form->rowCount(); ++row)
            labels << qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget())
                          ->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("平台(*)："), QStringLiteral("账号(*)："),
                                      QStringLiteral("密码(*)：")}));
        auto *main = dialog.findChild<QVBoxLayout *>(QStringLiteral("m_MainLayout"));
        QVERIFY(main);
        QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(main->spacing(), 0);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.accountEdit());

        // The title strip is painted in the dialog colour.
        const QImage image = dialog.grab().toImage();
        QCOMPARE(image.pixelColor(200, 20), QColor(232, 86, 29));

        // Esc leaves it open; the title bar's close button only hides it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QPointer<AddAccountWindow> alive(&dialog);
        QVERIFY(WidgetTestKit::press(dialog.titleWidget()->closeButton()));
        QVERIFY(!dialog.isVisible());
        QVERIFY(alive);
    }

    // These rows also serve yygRequests, so they hold nothing that belongs to one platform.
    void neteaseRequests_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("user@163.com") << QStringLiteral("secret123");
        QTest::newRow("form signs") << QStringLiteral("a&b=c") << QStringLiteral("p&w=d+x#y");
        QTest::newRow("spaces and chinese") << QStringLiteral("小 号") << QStringLiteral("密 码%");
        // Empty fields do not stop the add: the same three requests are expected, with empty
        // values in them.
        QTest::newRow("empty fields") << QString() << QString();
    }

    void neteaseRequests()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        routeNeteaseSuccess();
        routeVendor(ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}"));
        AddAccountWindow *dialog = openDialog(m_host.get(), 1, account, password);

        // The add dialog's "t" comes straight from the never-seeded generator.
        std::srand(4242);
        const qint64 expectedT = std::rand();
        std::srand(4242);
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QCOMPARE(dialog->addButton()->text(), QStringLiteral("添加中..."));
        QVERIFY(!dialog->addButton()->isEnabled());
        QVERIFY(TestSupport::waitFor([dialog] { return !dialog->isVisible(); }));

        const QList<RecordedRequest> logins = requestsTo(*m_passport, "/logins.jsp");
        QCOMPARE(logins.size(), 1);
        const RecordedRequest &login = logins.first();
        QCOMPARE(login.method, QByteArray("POST"));
        const QByteArray root = m_web->baseUrl().toUtf8() + "/";
        QCOMPARE(login.body,
                 "username=" + enc(account) + "&password=" + enc(password) +
                     "&token=3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657&product=mail163&url=" + root +
                     "&savelogin=0&isNTES=false&thirdPartyUrl=[object+Object]&token=&t=" +
                     QByteArray::number(expectedT));
        // The key "token" twice: the form's own first, an empty one second.
        QList<QByteArray> tokens;
        for (const auto &pair : pairs(login.body)) {
            if (pair.first == "token")
                tokens << pair.second;
        }
        QCOMPARE(tokens, (QList<QByteArray>{"3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657", ""}));
        QCOMPARE(login.header("Referer"), root);
        QCOMPARE(login.header("Host"), passportHost());
        QCOMPARE(login.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(login.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        const QList<RecordedRequest> profiles = requestsTo(*m_web, "/user/index.do");
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().method, QByteArray("GET"));
        QCOMPARE(profiles.first().header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(profiles.first().header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
        // The session the passport set travels with the profile request.
        QVERIFY(profiles.first().header("Cookie").contains("OTOKEN_W=0123456789abcdefSESSION"));

        const QList<RecordedRequest> vendor = requestsTo(*m_web, "/");
        QCOMPARE(vendor.size(), 1);
        QCOMPARE(vendor.first().method, QByteArray("POST"));
        QCOMPARE(vendor.first().query(), QByteArray("act=addaccount"));
        QCOMPARE(vendor.first().header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(vendor.first().header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(vendor.first().body,
                 "account=" + enc(account) + "&type=1&token=" + enc(kToken) +
                     "&pwd=" + enc(password) + "&avatar=" + enc(m_web->baseUrl() + "/face/a.png") +
                     "&nickname=" + enc(QStringLiteral("小明")) + "&uid=123456&userweb=123456");
        QCOMPARE(toastTexts(dialog), QStringList{QStringLiteral("添加成功")});
    }

    void yygRequests_data() { neteaseRequests_data(); }

    void yygRequests()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        routeYygSuccess();
        routeVendor(ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}"));
        AddAccountWindow *dialog = openDialog(m_host.get(), 2, account, password);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QVERIFY(!dialog->addButton()->isEnabled());
        QVERIFY(TestSupport::waitFor([dialog] { return !dialog->isVisible(); }));
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const QList<RecordedRequest> logins = requestsTo(*m_passport, "/JPData");
        QCOMPARE(logins.size(), 1);
        const RecordedRequest &login = logins.first();
        QCOMPARE(login.method, QByteArray("GET"));
        const QByteArray prefix =
            "action=userlogin&name=" + enc(account) + "&pwd=" + enc(password) + "&fun=jsonp";
        QVERIFY2(login.query().startsWith(prefix), login.query().constData());
        const QList<QByteArray> stamps = login.query().mid(prefix.size()).split('&');
        QCOMPARE(stamps.size(), 2);
        QVERIFY(stamps.at(1).startsWith("_="));
        const qint64 n = stamps.at(1).mid(2).toLongLong();
        QVERIFY(n >= before && n <= after);
        QCOMPARE(stamps.at(0).toLongLong(), n - 9);
        QVERIFY(
            headersInOrder(login, {"Referer", "Host", "User-Agent", "Pragma", "Cache-Control"}));
        QCOMPARE(login.header("Referer"),
                 m_passport->baseUrl().toUtf8() + "/login.html?forward=rego");
        QCOMPARE(login.header("Host"), passportHost());
        QCOMPARE(login.header("User-Agent"), Http::kYygUserAgent);
        QCOMPARE(login.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(login.header("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(login.header("Content-Type").isEmpty());

        const QList<RecordedRequest> infos = requestsTo(*m_web, "/JPData");
        QCOMPARE(infos.size(), 1);
        QVERIFY(infos.first().query().startsWith("action=logininfo&fun=jsonp"));
        QVERIFY(headersInOrder(infos.first(),
                               {"Referer", "Host", "User-Agent", "Pragma", "Cache-Control"}));
        QCOMPARE(infos.first().header("Referer"), m_web->baseUrl().toUtf8() + "/");
        QCOMPARE(infos.first().header("Host"), webHost());

        const QList<RecordedRequest> vendor = requestsTo(*m_web, "/");
        QCOMPARE(vendor.size(), 1);
        QCOMPARE(vendor.first().query(), QByteArray("act=addaccount"));
        QCOMPARE(vendor.first().body, "account=" + enc(account) + "&type=2&token=" + enc(kToken) +
                                          "&pwd=" + enc(password) + "&avatar=face%201.png" +
                                          "&nickname=" + enc(QStringLiteral("云友")) +
                                          "&uid=4321&userweb=777");
    }

    // Every way an add can fail, and what the user is told.
    void failures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("loginBody");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<QByteArray>("secondBody"); // profile page or login info
        QTest::addColumn<QByteArray>("vendorBody");
        // The exact number of requests over both servers. It shows where the add stopped: 1 after
        // the login, 2 after the profile or login info, 3 once the vendor was asked.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("toast"); // empty: none
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("visible");

        const QByteArray success = passportSuccessPage();
        const QByteArray profile = profilePage("小明", "http://img/a.png", "123456");
        const QByteArray yygOk = "jsonp1({\"state\":0,\"num\":0})";
        const QByteArray info = "jsonp2({\"username\":\"云友\",\"userID\":4321,"
                                "\"userPhoto\":\"p.png\",\"userWeb\":\"777\"})";
        // The button text also stands for its state: failures() expects the button to be enabled
        // exactly when it reads as the idle text.
        const QString adding = QStringLiteral("添加中...");
        const QString add = QStringLiteral("添加");
        const QString neteaseFailed = QStringLiteral("登录小号失败，请登录夺宝官网查看");
        const QString yygFailed = QStringLiteral("登录小号失败，请登录云购官网查看");

        // The hint from the page is shown word for word, in place of the dialog's own message.
        QTest::newRow("passport hint")
            << 1 << passportRefusalPage("帐号或密码错误") << 200 << QByteArray() << QByteArray()
            << 1 << QStringLiteral("帐号或密码错误") << add << true;
        // With no hint in the page there is nothing to quote, so the fixed message that points to
        // the platform's website is used.
        QTest::newRow("passport without hint")
            << 1
            << QByteArray("<html><head><title>网易通行证</title></head><body>请稍后</body></html>")
            << 200 << QByteArray() << QByteArray() << 1 << neteaseFailed << add << true;
        // A failed request arrives with an empty body and fails in the page reading.
        QTest::newRow("passport server error") << 1 << QByteArray() << 502 << QByteArray()
                                               << QByteArray() << 1 << neteaseFailed << add << true;
        // The nickname alone is not enough: without a user id the add ends before the vendor is
        // asked.
        QTest::newRow("profile without user id")
            << 1 << success << 200 << profilePage("小明", "http://img/a.png", "") << QByteArray()
            << 2 << neteaseFailed << add << true;
        QTest::newRow("yyg num -1")
            << 2 << QByteArray("jsonp1({\"state\":1,\"num\":-1})") << 200 << QByteArray()
            << QByteArray() << 1 << QStringLiteral("用户名或密码错误") << add << true;
        QTest::newRow("yyg num -2")
            << 2 << QByteArray("jsonp1({\"state\":1,\"num\":-2})") << 200 << QByteArray()
            << QByteArray() << 1 << QStringLiteral("用户名或密码错误") << add << true;
        QTest::newRow("yyg other num")
            << 2 << QByteArray("jsonp1({\"state\":1,\"num\":3})") << 200 << QByteArray()
            << QByteArray() << 1 << yygFailed << add << true;
        // This is the silent outcome: no toast appears, yet the button comes back so that the user
        // can try again.
        QTest::newRow("yyg other state")
            << 2 << QByteArray("jsonp1({\"state\":2,\"num\":-1})") << 200 << QByteArray()
            << QByteArray() << 1 << QString() << add << true;
        // The login succeeded, so a second request was made. Its answer has the wrapper but no
        // JSON inside, which ends the add with the same message as an answer that has no wrapper
        // at all.
        QTest::newRow("yyg login info not json")
            << 2 << yygOk << 200 << QByteArray("jsonp2(<html>请登录</html>)") << QByteArray() << 2
            << yygFailed << add << true;
        QTest::newRow("yyg login info without wrapper")
            << 2 << yygOk << 200 << QByteArray("please log in") << QByteArray() << 2 << yygFailed
            << add << true;
        // A refused NetEase account leaves the button disabled: the user starts a new add.
        QTest::newRow("vendor refuses netease")
            << 1 << success << 200 << profile
            << QByteArray("{\"status\":1,\"info\":\"该小号已被绑定\"}") << 3
            << QStringLiteral("该小号已被绑定") << adding << true;
        // Unlike the NetEase row above, a refusal on this platform gives the button back.
        QTest::newRow("vendor refuses yyg")
            << 2 << yygOk << 200 << info << QByteArray("{\"status\":2,\"info\":\"该小号已被绑定\"}")
            << 3 << QStringLiteral("该小号已被绑定") << add << true;
        // An unreadable vendor answer brings no toast and no change: the dialog stays open with
        // the button still in its busy state.
        QTest::newRow("vendor answer not json")
            << 1 << success << 200 << profile << QByteArray("<html>502</html>") << 3 << QString()
            << adding << true;
        // The parent here is a plain widget, so no main window lists the account. The dialog still
        // shows the vendor's text and hides, and the button keeps its busy text.
        QTest::newRow("vendor accepts without main window")
            << 1 << success << 200 << profile << QByteArray("{\"status\":0,\"info\":\"添加成功\"}")
            << 3 << QStringLiteral("添加成功") << adding << false;
    }

    void failures()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, loginBody);
        QFETCH(int, loginStatus);
        QFETCH(QByteArray, secondBody);
        QFETCH(QByteArray, vendorBody);
        QFETCH(int, requests);
        QFETCH(QString, toast);
        QFETCH(QString, buttonText);
        QFETCH(bool, visible);

        ScriptedReply login = ScriptedReply::ok(loginBody);
        login.status = loginStatus;
        if (type == 1)
            routeNetease(login, ScriptedReply::ok(secondBody));
        else
            routeYyg(login, ScriptedReply::ok(secondBody));
        routeVendor(ScriptedReply::json(vendorBody));

        AddAccountWindow *dialog =
            openDialog(m_host.get(), type, QStringLiteral("acc"), QStringLiteral("pw"));
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QVERIFY(TestSupport::waitFor([&] { return totalRequests() >= requests; }));
        if (toast.isEmpty())
            QTest::qWait(300); // time for a toast that must not come
        else
            QVERIFY(TestSupport::waitFor([&] { return !toastTexts(dialog).isEmpty(); }));
        QTest::qWait(50);

        QCOMPARE(totalRequests(), requests);
        QCOMPARE(toastTexts(dialog), toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(dialog->addButton()->text(), buttonText);
        QCOMPARE(dialog->addButton()->isEnabled(), buttonText == QStringLiteral("添加"));
        QCOMPARE(dialog->isVisible(), visible);
    }

    // A Yyg login answer that is not JSON once unwrapped still goes on to the login info.
    void yygLoginNotJsonStillAsksLoginInfo_data()
    {
        QTest::addColumn<QByteArray>("loginBody");
        QTest::newRow("not json inside") << QByteArray("jsonp1(<html>busy</html>)");
        // Inside a wrapper these values would mean a wrong password and end the add. Bare, they
        // cannot be read, so the login info decides.
        QTest::newRow("no wrapper") << QByteArray("{\"state\":1,\"num\":-1}");
        QTest::newRow("empty") << QByteArray();
    }

    void yygLoginNotJsonStillAsksLoginInfo()
    {
        QFETCH(QByteArray, loginBody);
        routeYyg(ScriptedReply::ok(loginBody),
                 ScriptedReply::ok("jsonp2({\"username\":\"云友\",\"userID\":4321,"
                                   "\"userPhoto\":\"p.png\",\"userWeb\":\"777\"})"));
        routeVendor(ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}"));
        AddAccountWindow *dialog =
            openDialog(m_host.get(), 2, QStringLiteral("acc"), QStringLiteral("pw"));
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QVERIFY(TestSupport::waitFor([dialog] { return !dialog->isVisible(); }));
        QCOMPARE(requestsTo(*m_web, "/JPData").size(), 1);
        const QList<RecordedRequest> vendor = requestsTo(*m_web, "/");
        QCOMPARE(vendor.size(), 1);
        QVERIFY(vendor.first().body.endsWith("&uid=4321&userweb=777"));
    }

    // Success hands the account to the main window, which lists it on its platform's tab.
    void successAddsARow_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("netease") << 1;
        QTest::newRow("yyg") << 2;
    }

    void successAddsARow()
    {
        QFETCH(int, type);
        routeNeteaseSuccess();
        routeYygSuccess();
        routeVendor(ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}"));
        MainWindow w;
        w.setToken(kToken);
        w.setCounts({});
        w.tabWidget()->setCurrentIndex(type - 1);
        w.show();
        w.onAddAccount();
        const QList<AddAccountWindow *> dialogs = w.findChildren<AddAccountWindow *>();
        QCOMPARE(dialogs.size(), 1);
        AddAccountWindow *dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->platformCombo()->currentData().toInt(), type);
        dialog->accountEdit()->setText(QStringLiteral("new&one"));
        dialog->passwordEdit()->setText(QStringLiteral("p#w"));
        QVERIFY(WidgetTestKit::press(dialog->addButton()));

        QVERIFY(TestSupport::waitFor([&w, type] { return w.list(type - 1)->count() == 1; }));
        QCOMPARE(w.list(2 - type)->count(), 0);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(w.subAccounts().size(), 1);
        const SubAccount record = w.subAccounts().first();
        QCOMPARE(record.account, QStringLiteral("new&one"));
        QCOMPARE(record.password, QStringLiteral("p#w"));
        QCOMPARE(record.type, type);
        QCOMPARE(record.vendorUid, 0);
        QCOMPARE(record.nickname, QString());
        QCOMPARE(record.userWeb, 0);
        QCOMPARE(record.vendorAvatar, QString());
        // The vendor's own text first, then the same toast announces the login.
        QCOMPARE(toastTexts(dialog), QStringList{QStringLiteral("自动登录 new&one 请稍后...")});
        // The vendor got the token the main window holds.
        QVERIFY(requestsTo(*m_web, "/").first().body.contains("&token=" + enc(kToken) + "&"));

        // The new row's item logs the account in on its own.
        auto *item = qobject_cast<UserInfoListItem *>(
            w.list(type - 1)->itemWidget(w.list(type - 1)->item(0)));
        QVERIFY(item);
        QCOMPARE(item->subAccount().account, QStringLiteral("new&one"));
        QVERIFY(TestSupport::waitFor([item] { return item->subAccount().uid != 0; }));

        // Another add makes another dialog.
        w.onAddAccount();
        QCOMPARE(w.findChildren<AddAccountWindow *>().size(), 2);
    }

    // Requests already sent finish after the user closed the dialog.
    void completesAfterClose()
    {
        routeNeteaseSuccess();
        ScriptedReply accepted = ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}");
        accepted.delayMs = 600;
        routeVendor(accepted);
        MainWindow w;
        w.setToken(kToken);
        w.setCounts({});
        w.onAddAccount();
        QPointer<AddAccountWindow> dialog = w.findChild<AddAccountWindow *>();
        QVERIFY(dialog);
        dialog->accountEdit()->setText(QStringLiteral("late"));
        dialog->passwordEdit()->setText(QStringLiteral("pw"));
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QVERIFY(TestSupport::waitFor([this] { return !requestsTo(*m_web, "/").isEmpty(); }));
        QVERIFY(WidgetTestKit::press(dialog->titleWidget()->closeButton()));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(w.list(0)->count(), 0);

        QVERIFY(TestSupport::waitFor([&w] { return w.list(0)->count() == 1; }));
        QVERIFY(dialog); // hidden, never destroyed
        QCOMPARE(w.subAccounts().first().account, QStringLiteral("late"));
    }

    void logKeepsSecrets()
    {
        routeNeteaseSuccess();
        routeYygSuccess();
        routeVendor(ScriptedReply::json("{\"status\":0,\"info\":\"添加成功\"}"));
        const QString password = QStringLiteral("Pa$$&word=+#1");
        for (int type : {1, 2}) {
            AddAccountWindow *dialog =
                openDialog(m_host.get(), type, QStringLiteral("logged-account"), password);
            QVERIFY(WidgetTestKit::press(dialog->addButton()));
            QVERIFY(TestSupport::waitFor([dialog] { return !dialog->isVisible(); }));
        }
        const QByteArray log = TestSupport::readLog();
        QVERIFY(log.contains("logged-account"));
        QVERIFY(log.contains("act=addaccount"));
        QVERIFY(!log.contains(password.toUtf8()));
        QVERIFY(!log.contains(enc(password)));
        QVERIFY(!log.contains(kToken.toUtf8()));
        QVERIFY(!log.contains(enc(kToken)));
        QVERIFY(!log.contains("0123456789abcdefSESSION"));
    }
};

// Widgets need a QApplication, which this macro sets up; the protocol tests do without one.
QTEST_MAIN(TestAddAccountWindow)
#include "tst_addaccountwindow.moc"
