/*
 * Drives the registration, modify and reset windows against a local HTTP server that answers with
 * scripted replies. Each test builds a window, fills its fields, presses a button and then looks
 * at what followed: message boxes, focus, toasts, button state and the requests the server
 * recorded. The server and the submit reply are set up afresh for every data row, and a hosts file
 * written beforehand directs the windows to that server. Tests that expect no request wait a
 * moment before counting, because requests travel through the event loop.
 */
#include "RegistrationTestKit.h"

#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "signin/registration/CheckCodeWidget.h"
#include "signin/registration/RegAndModifyWindow.h"
#include "signin/registration/ResetPasswdWindow.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace RegistrationTestKit;

namespace {

// Eleven characters, which is the length the SMS button asks for, and a second digit that the
// phone field accepts when typed.
const QString kPhone = QStringLiteral("13812345678");

// Lets any request the click may have started reach the server.
void settle()
{
    // qWait() keeps the event loop running, which the windows and the server need to make
    // progress. A plain sleep would hold back the very request the caller wants to rule out.
    QTest::qWait(150);
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;
    // Body returned for every POST to "/" other than the SMS request. The route handler reads it
    // when a request arrives, so a test may change it after init() as long as it does so before
    // pressing submit.
    QByteArray m_submitReply;

private slots:
    void initTestCase() { LogHandler::install(); }

    // Qt Test calls this before every data row, so request counts start at zero and a reply
    // changed by one row does not carry over to the next.
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        m_server = std::make_unique<TestHttpServer>();
        m_submitReply = "{\"status\":0,\"info\":\"ok\"}";
        // Both kinds of request arrive at the same path, and the query alone tells them apart. The
        // handler captures this, which is fine because the server is a member and is destroyed
        // before the test object.
        m_server->route("POST", "/", [this](const RecordedRequest &request) {
            if (request.query() == "act=sendvcode")
                return ScriptedReply::json("{\"status\":0,\"info\":\"短信已发送\"}");
            return ScriptedReply::json(m_submitReply);
        });
        // Has to follow the creation of the server, whose base URL goes into the file, and come
        // before a test opens a window that sends something.
        TestSupport::writeHostsIni({{HostRole::VendorUserApi, m_server->baseUrl()}});
    }

    void cleanup()
    {
        // A test that fails halfway returns early and can leave a message box open. Taking the
        // messages here closes it, so the next row does not find a text that is not its own.
        takeMessages();
        m_server.reset();
    }

    void windowsAsBuilt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rows");
        QTest::newRow("reg") << "reg" << QSize(335, 500) << QStringLiteral("注册") << 9;
        QTest::newRow("modify") << "modify" << QSize(335, 500) << QStringLiteral("修改") << 9;
        QTest::newRow("reset") << "reset" << QSize(335, 440) << QStringLiteral("重置密码") << 7;
    }

    void windowsAsBuilt()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QString, caption);
        QFETCH(int, rows);
        // makeWindow() hands over a bare pointer, and the smart pointer deletes the window on the
        // early returns of the QCOMPARE and QVERIFY macros too.
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->size(), size);
        QCOMPARE(window->submitButton()->text(), caption);
        QCOMPARE(window->smsButton()->text(), QStringLiteral("获取验证码"));
        QCOMPARE(window->focusWidget(), window->phoneEdit());
        QCOMPARE(window->passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(window->confirmEdit()->echoMode(), QLineEdit::Password);
        auto *form = window->findChild<QFormLayout *>(QStringLiteral("m_FormLayout"));
        QVERIFY(form);
        QCOMPARE(form->rowCount(), rows);
        // One tick per second, which is what makes the number in the button caption a count of
        // seconds.
        QCOMPARE(window->countdownTimer()->interval(), 1000);
        if (kind != QLatin1String("reset"))
            QCOMPARE(window->objectName(), QStringLiteral("RegAndModifyWindow"));
    }

    void submitChecksInOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pictureOk");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("sms");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        for (const char *kind : {"reg", "reset", "modify"}) {
            // Streams the kind into the first column and returns the row, so the values chained
            // after each call begin with pictureOk. The kind in the row name keeps names distinct
            // across the three windows.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind);
            };
            // Every input is bad here: the picture code, both password lengths, their equality and
            // the SMS code. Only the picture code may be reported, which proves that it is checked
            // first.
            row("wrong picture code before everything")
                << false << "12"
                << "34"
                << "1" << QStringLiteral("图形验证码错误") << "picture";
            // Five characters is one below the minimum. The two fields agree and the SMS code is
            // well formed, so length is the only thing left to complain about.
            row("short password") << true << "12345"
                                  << "12345"
                                  << "1234" << QStringLiteral("密码长度不得少于6位") << "password";
            // The password itself is long enough and only the confirmation is short, yet the focus
            // goes to the password field.
            row("short confirm") << true << "123456"
                                 << "12345"
                                 << "1234" << QStringLiteral("密码长度不得少于6位") << "password";
            // Seven characters against three: the passwords differ, the confirmation is short and
            // the SMS code is bad. The length message has to win.
            row("length before difference")
                << true << "abcdefg"
                << "xyz"
                << "1" << QStringLiteral("密码长度不得少于6位") << "password";
            // Unlike the picture code, passwords are compared with regard to letter case.
            row("passwords differ in case")
                << true << "abcdef"
                << "ABCDEF"
                << "1234" << QStringLiteral("两次输入的密码不同") << "password";
            // The empty SMS code would fail its own check, so seeing the password message shows
            // which of the two checks comes first.
            row("difference before sms code")
                << true << "abcdef"
                << "abcdeg"
                << "" << QStringLiteral("两次输入的密码不同") << "password";
            // Lengths 3 and 5 lie on either side of the accepted length of 4, so the check can be
            // neither a minimum nor a maximum alone.
            row("sms code of 3") << true << "abcdef"
                                 << "abcdef"
                                 << "123" << QStringLiteral("验证码格式错误") << "sms";
            row("sms code of 5") << true << "abcdef"
                                 << "abcdef"
                                 << "12345" << QStringLiteral("验证码格式错误") << "sms";
        }
    }

    void submitChecksInOrder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, pictureOk);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, sms);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fillValidForm(*window, kPhone, password, sms);
        // Must come after fillValidForm(), which has just filled this field with a value that
        // passes.
        window->confirmEdit()->setText(confirm);
        if (!pictureOk)
            window->pictureCodeEdit()->setText(window->checkCodeWidget()->code() + "x");

        QVERIFY(WidgetTestKit::press(window->submitButton()));
        // value() gives a null pointer for an unknown name, so a misspelt focus column fails the
        // comparison with the focused field instead of passing unnoticed.
        const QMap<QString, QWidget *> fields{{"picture", window->pictureCodeEdit()},
                                              {"password", window->passwordEdit()},
                                              {"sms", window->smsCodeEdit()}};
        QCOMPARE(window->focusWidget(), fields.value(focus));
        QCOMPARE(takeMessages(), QStringList{message});
        // The count is zero right after the press even if a request was started, so it means
        // something only after this wait.
        settle();
        QCOMPARE(m_server->requestCount(), 0);
        // Nothing was sent, so the user must be able to correct the field and submit again from
        // the same window.
        QVERIFY(window->submitButton()->isEnabled());
    }

    void smsRequestNeedsElevenCharacters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        for (const char *kind : {"reg", "reset"}) {
            QTest::addRow("%s: ten digits", kind) << kind << "1381234567"
                                                  << "1381234567" << false;
            // The 2 is refused as second digit and the 3 after it takes its place, so eleven key
            // presses leave the ten characters "1345678901", one too few to send.
            QTest::addRow("%s: refused digit", kind) << kind << "12345678901"
                                                     << "1345678901" << false;
            QTest::addRow("%s: eleven digits", kind) << kind << kPhone << kPhone << true;
        }
    }

    void smsRequestNeedsElevenCharacters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, sent);
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Typed key by key rather than set as a whole, so that the field can refuse a single digit
        // and go on with the rest.
        QTest::keyClicks(window->phoneEdit(), typed);
        QCOMPARE(window->phoneEdit()->text(), shown);
        // The picture code plays no part in asking for an SMS code.
        window->pictureCodeEdit()->setText(QStringLiteral("wrong"));
        QVERIFY(WidgetTestKit::press(window->smsButton()));
        if (sent) {
            QVERIFY(m_server->waitForRequests(1));
            QVERIFY(takeMessages().isEmpty());
            // The countdown starts with the request and does not depend on what the server
            // answers.
            QVERIFY(window->countdownTimer()->isActive());
        } else {
            QCOMPARE(takeMessages(), QStringList{QStringLiteral("手机号码格式错误")});
            QCOMPARE(window->focusWidget(), window->phoneEdit());
            settle();
            QCOMPARE(m_server->requestCount(), 0);
            QVERIFY(!window->countdownTimer()->isActive());
        }
    }

    void requestBodies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sms");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("qq");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        // In form encoding a bare "&" would start a new field and a bare "+" would be read as a
        // space. Hence "a+B=" must travel as a%2BB%3D, and the Chinese characters as
        // percent-encoded UTF-8 bytes. The password is not encoded but replaced by a digest of 32
        // hex digits.
        QTest::newRow("reg, typed values encoded")
            << "reg" << QStringLiteral("secret&=+1") << QStringLiteral("a+B=")
            << QStringLiteral("小明&=+") << QStringLiteral("10001") << QByteArray("/?act=reg")
            << QByteArray("mobile=13812345678&pwd=50e4dbc44e565e70098c8696928696a3"
                          "&smsvcode=a%2BB%3D&qq=10001&nickname=%E5%B0%8F%E6%98%8E%26%3D%2B");
        // Fields left empty are still sent as "qq=" and "nickname=" rather than dropped. The
        // password has characters outside ASCII, so the expected digest also pins down how text
        // becomes bytes.
        QTest::newRow("reg, empty optional fields")
            << "reg" << QStringLiteral("密码abc123") << QStringLiteral("9Zx1") << QString()
            << QString() << QByteArray("/?act=reg")
            << QByteArray("mobile=13812345678&pwd=95741137deaecc77a15ccd802ed1a92a"
                          "&smsvcode=9Zx1&qq=&nickname=");
        QTest::newRow("reset") << "reset" << QStringLiteral("newpass1") << QStringLiteral("4321")
                               << QString() << QString() << QByteArray("/?act=findpwd")
                               << QByteArray(
                                      "mobile=13812345678&pwd=fcccca750f896af3625966911a276bc8"
                                      "&smsvcode=4321");
    }

    void requestBodies()
    {
        QFETCH(QString, kind);
        QFETCH(QString, password);
        QFETCH(QString, sms);
        QFETCH(QString, nickname);
        QFETCH(QString, qq);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        fillValidForm(*window, kPhone, password, sms);
        // The cast gives null for the reset window, which has neither field, and the nickname and
        // qq columns of its row are then not used.
        if (auto *reg = qobject_cast<RegAndModifyWindow *>(window.get())) {
            reg->nicknameEdit()->setText(nickname);
            reg->qqEdit()->setText(qq);
        }
        // A refusal keeps the window open after the reply. It has to be set before the press,
        // since the handler reads it when the request arrives.
        m_submitReply = "{\"status\":1,\"info\":\"x\"}";
        QVERIFY(WidgetTestKit::press(window->submitButton()));
        // Checked before the event loop is given time for a reply: the button is disabled by the
        // press itself, so a second click cannot send the form twice.
        QVERIFY(!window->submitButton()->isEnabled());
        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        // Compared byte by byte, so the order of the fields counts as well as their values.
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(takeMessages().isEmpty());

        // The digest never reaches the log.
        const QByteArray digest = body.mid(body.indexOf("pwd=") + 4, 32);
        // Waiting for the request's target proves that the request has been logged. Without it,
        // the check below would also pass on a log that is still empty.
        QVERIFY(TestSupport::waitFor([&] { return TestSupport::readLog().contains(target); }));
        QVERIFY(!TestSupport::readLog().contains(digest));
    }

    void submitReply_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<bool>("stillOpen");
        for (const char *kind : {"reg", "reset"}) {
            QTest::addRow("%s: status 0 closes", kind)
                << kind << QByteArray("{\"status\":0,\"info\":\"成功\"}") << QStringList{"成功"}
                << false;
            QTest::addRow("%s: status 1 stays", kind)
                << kind << QByteArray("{\"status\":1,\"info\":\"手机号已注册\"}")
                << QStringList{"手机号已注册"} << true;
            // A reply that cannot be parsed produces no toast and does not close the window.
            QTest::addRow("%s: not json", kind)
                << kind << QByteArray("<html>busy</html>") << QStringList() << true;
        }
    }

    void submitReply()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, toasts);
        QFETCH(bool, stillOpen);
        m_submitReply = reply;
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fillValidForm(*window, kPhone, QStringLiteral("abcdef"), QStringLiteral("1234"));
        QVERIFY(WidgetTestKit::press(window->submitButton()));
        QVERIFY(m_server->waitForRequests(1));
        // The absence of a toast cannot be waited for, so the rows that expect none get a fixed
        // pause instead.
        if (!toasts.isEmpty())
            QVERIFY(TestSupport::waitFor(
                [&] { return !RegistrationTestKit::toasts(*window).isEmpty(); }));
        else
            settle();
        // Leaves time for a surplus toast or a late close to show up before the final state is
        // compared.
        settle();
        // The fetched column named toasts hides the kit's function of that name in this scope,
        // hence the qualified call.
        QCOMPARE(RegistrationTestKit::toasts(*window), toasts);
        // The test still owns the window after it closes and goes on reading from it, so closing
        // must hide the window and not delete it.
        QCOMPARE(window->isVisible(), stillOpen);
        // A refused submit needs a new window: the button stays disabled.
        QVERIFY(!window->submitButton()->isEnabled());
    }

    void smsReplyToastAndCountdown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("reg") << "reg";
        QTest::newRow("reset") << "reset";
    }

    void smsReplyToastAndCountdown()
    {
        QFETCH(QString, kind);
        std::unique_ptr<PhoneFormWindow> window(makeWindow(kind));
        window->show();
        window->phoneEdit()->setText(kPhone);
        // With 2 ms per tick, the 60 ticks take a fraction of a second instead of a minute. The
        // number of ticks stays the same.
        window->countdownTimer()->setInterval(2);
        QStringList captions;
        QList<bool> enabled;
        // Qt calls slots in the order they were connected. The window connected its own handler
        // first, so each entry records the button as that tick left it.
        connect(window->countdownTimer(), &QTimer::timeout, window.get(), [&] {
            captions << window->smsButton()->text();
            enabled << window->smsButton()->isEnabled();
        });

        // The second round shows that a finished countdown starts again from 60 and that the
        // button sends again.
        for (int round = 1; round <= 2; ++round) {
            captions.clear();
            enabled.clear();
            QVERIFY(WidgetTestKit::press(window->smsButton()));
            // Nothing stops a second request before the first tick.
            QVERIFY(window->smsButton()->isEnabled());
            QCOMPARE(window->countdown(), 60);
            QVERIFY(TestSupport::waitFor([&] { return !window->countdownTimer()->isActive(); }));
            // Tick 1 shows 59, tick 59 (index 58) shows 1, and tick 60 restores the caption and
            // enables the button. That makes 59 entries with a disabled button and one with an
            // enabled button.
            QCOMPARE(captions.size(), 60);
            QCOMPARE(captions.first(), QStringLiteral("重新发送(59秒)"));
            QCOMPARE(captions.at(58), QStringLiteral("重新发送(1秒)"));
            QCOMPARE(captions.last(), QStringLiteral("获取验证码"));
            QCOMPARE(enabled.count(false), 59);
            QVERIFY(enabled.last());
            // The server keeps its requests across rounds, so the expected total equals the round
            // number.
            QVERIFY(m_server->waitForRequests(round));
        }
        const QList<RecordedRequest> requests = m_server->requests();
        for (const RecordedRequest &request : requests) {
            QCOMPARE(request.target, QByteArray("/?act=sendvcode"));
            // The type is "reg" for the reset window too.
            QCOMPARE(request.body, QByteArray("mobile=13812345678&type=reg"));
        }
        // The countdown does not wait for the reply, so the second toast may still be on its way
        // when the timer stops.
        QVERIFY(TestSupport::waitFor([&] { return toasts(*window).size() == 2; }));
        QCOMPARE(toasts(*window), QStringList({"短信已发送", "短信已发送"}));
    }

    void modifyModeSendsNothing()
    {
        RegAndModifyWindow window;
        window.setModifyMode(true);
        window.setNickname(QStringLiteral("小明"));
        window.setQQ(QStringLiteral("10001"));
        window.show();
        QVERIFY(window.isModifyMode());
        QCOMPARE(window.submitButton()->text(), QStringLiteral("修改"));
        QCOMPARE(window.nicknameEdit()->text(), QStringLiteral("小明"));
        QCOMPARE(window.qqEdit()->text(), QStringLiteral("10001"));
        // With a form that passes every check, the message that follows can come only from modify
        // mode itself.
        fillValidForm(window, kPhone, QStringLiteral("abcdef"), QStringLiteral("1234"));
        QVERIFY(WidgetTestKit::press(window.submitButton()));
        QCOMPARE(takeMessages(),
                 QStringList{QString::fromUtf8(RegAndModifyWindow::kModifyNotOffered)});
        settle();
        QCOMPARE(m_server->requestCount(), 0);
        // No request is under way, so unlike after a real submit the button stays usable and the
        // window open.
        QVERIFY(window.submitButton()->isEnabled());
        QVERIFY(window.isVisible());
        // The mode can be switched on a window already shown, and the caption follows at once.
        window.setModifyMode(false);
        QCOMPARE(window.submitButton()->text(), QStringLiteral("注册"));
    }
};

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
