/*
 * Runs one account through its whole life against a simulator process: registration, login, a
 * refused second registration, password reset and login again. The windows are operated like a
 * user would, while the test fetches SMS codes from the simulator's admin address and logs in with
 * requests of its own. The steps build on one another, because the reset needs the account made
 * earlier and the last logins need the changed password. At the end the log is searched for both
 * passwords and their digests.
 */
#include "RegistrationTestKit.h"

#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/core/ReplyDecoding.h"
#include "signin/VendorProtocol.h"
#include "signin/registration/CheckCodeWidget.h"
#include "signin/registration/RegAndModifyWindow.h"
#include "signin/registration/ResetPasswdWindow.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace RegistrationTestKit;

// A new vendor account is registered with the SMS code Mirasim sent, logs in,
// gets a new password through the reset window and logs in with that one.
class TestRegistrationMirasim : public QObject
{
    Q_OBJECT

    MirasimProcess m_sim;
    QNetworkAccessManager m_manager;

    // Posts when a body is given and otherwise sends a GET. Blocks for up to ten seconds while
    // events keep running; after a timeout or an error it returns whatever has arrived, possibly
    // nothing, so callers must check the parsed result.
    QByteArray fetch(const QNetworkRequest &request, const QByteArray *body = nullptr)
    {
        QNetworkReply *reply = body ? m_manager.post(request, *body) : m_manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished will not emit the signal again, and waiting for it
        // would use up the full ten seconds.
        if (!reply->isFinished())
            finished.wait(10000);
        const QByteArray data = reply->readAll();
        reply->deleteLater();
        return data;
    }

    // The newest SMS code Mirasim sent to the number, from its admin listener.
    QString latestSmsCode(const QString &mobile)
    {
        const QString url = m_sim.adminUrl() + QStringLiteral("/admin/sms?mobile=") + mobile;
        bool ok = false;
        const QJsonObject reply = Reply::parseObject(fetch(QNetworkRequest(Http::toUrl(url))), &ok);
        QString code;
        // Starts below zero so that an entry sent at time 0 still counts. The list may be in any
        // order, as the largest sentMs wins; with no entry for the number the result is an empty
        // string.
        qint64 newest = -1;
        for (const QJsonValue &value : reply.value(QStringLiteral("codes")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (Reply::string(entry, QStringLiteral("mobile")) != mobile)
                continue;
            const qint64 sent = Reply::integer64(entry, QStringLiteral("sentMs"));
            if (sent > newest) {
                newest = sent;
                code = Reply::string(entry, QStringLiteral("code"));
            }
        }
        return code;
    }

    // Goes straight to the service without a login window, so the outcome depends only on the
    // account data stored there.
    VendorProtocol::LoginReply login(const QString &mobile, const QString &password)
    {
        const QByteArray body = VendorProtocol::loginBody(mobile, password);
        return VendorProtocol::readLogin(
            fetch(Http::desktopRequest(VendorProtocol::actionUrl(QStringLiteral("login"))), &body));
    }

    // Asks for an SMS code through the window, as the user would, and types it in.
    bool requestAndTypeSmsCode(PhoneFormWindow &window, const QString &mobile)
    {
        // Remembered because the number may already have a code, as it does when the reset begins.
        // Without this an old code could pass for the new one.
        const QString before = latestSmsCode(mobile);
        if (!WidgetTestKit::press(window.smsButton()))
            return false;
        // Any toast ends the wait, so the window must not have shown one before the call. A
        // refusal brings up a toast too, which is why the code is compared again afterwards.
        if (!TestSupport::waitFor([&] { return !toasts(window).isEmpty(); }, 10000))
            return false;
        const QString code = latestSmsCode(mobile);
        if (code.isEmpty() || code == before)
            return false;
        window.smsCodeEdit()->setText(code);
        return true;
    }

private slots:
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // The hosts file is installed only once the simulator is running. If the start fails, the
        // macro returns here and Qt Test does not go on to the test function.
        QVERIFY2(m_sim.start(23), qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();
    }

    void registerLoginResetLogin()
    {
        // Four fixed digits plus seven from the clock make the eleven a phone number needs. At
        // 1700000012345 ms the remainder is 12345, padded to 0012345, which gives 13900012345. A
        // later run thus gets another number and does not meet an account that already exists.
        const QString mobile = QStringLiteral("1390%1").arg(
            QDateTime::currentMSecsSinceEpoch() % 10000000, 7, 10, QLatin1Char('0'));
        // Both passwords hold characters that are special in form encoding, and the second also
        // has Chinese ones. The windows and loginBody() must digest the same bytes, or the logins
        // below fail.
        const QString firstPassword = QStringLiteral("first&pass=1");
        const QString newPassword = QStringLiteral("新密码+second");

        // Registration, as the login window opens it.
        std::unique_ptr<RegAndModifyWindow> reg(new RegAndModifyWindow);
        reg->show();
        QVERIFY(QTest::qWaitForWindowExposed(reg.get()));
        QTest::keyClicks(reg->phoneEdit(), mobile);
        QCOMPARE(reg->phoneEdit()->text(), mobile);
        QVERIFY(requestAndTypeSmsCode(*reg, mobile));
        // The picture code typed in the other letter case.
        reg->pictureCodeEdit()->setText(reg->checkCodeWidget()->code().toUpper());
        reg->passwordEdit()->setText(firstPassword);
        reg->confirmEdit()->setText(firstPassword);
        reg->nicknameEdit()->setText(QStringLiteral("测试用户"));
        reg->qqEdit()->setText(QStringLiteral("10001"));
        QVERIFY(WidgetTestKit::press(reg->submitButton()));
        QVERIFY(takeMessages().isEmpty());
        // The window closes only when the service accepts the form. On failure the toasts are
        // printed, since they carry the service's reason.
        QVERIFY2(TestSupport::waitFor([&] { return !reg->isVisible(); }, 10000),
                 qPrintable(toasts(*reg).join(QLatin1Char('|'))));
        // One toast for the SMS reply and one for the registration reply.
        QCOMPARE(toasts(*reg).size(), 2);

        VendorProtocol::LoginReply first = login(mobile, firstPassword);
        QVERIFY(first.parsed);
        QCOMPARE(first.status, 0);
        QVERIFY(!first.token.isEmpty());
        QCOMPARE(first.nickname, QStringLiteral("测试用户"));
        QCOMPARE(first.qq, QStringLiteral("10001"));

        // A second registration of the same number is refused and leaves the window open.
        std::unique_ptr<RegAndModifyWindow> again(new RegAndModifyWindow);
        again->show();
        again->phoneEdit()->setText(mobile);
        // Takes the code already sent for this number, because asking for another within the same
        // simulated minute would be turned down.
        again->smsCodeEdit()->setText(latestSmsCode(mobile));
        again->pictureCodeEdit()->setText(again->checkCodeWidget()->code());
        again->passwordEdit()->setText(firstPassword);
        again->confirmEdit()->setText(firstPassword);
        QVERIFY(WidgetTestKit::press(again->submitButton()));
        // This window never asked for an SMS code, so its single toast must be the answer to the
        // submit.
        QVERIFY(TestSupport::waitFor([&] { return toasts(*again).size() == 1; }, 10000));
        // Gives a wrongly triggered close time to happen before visibility is checked.
        QTest::qWait(200);
        QVERIFY(again->isVisible());
        QVERIFY(!again->submitButton()->isEnabled());

        // The service sends one SMS per number and simulated minute: move its clock on.
        QVERIFY(m_sim.advanceClock(61));

        // Password reset.
        std::unique_ptr<ResetPasswdWindow> reset(new ResetPasswdWindow);
        reset->show();
        QVERIFY(QTest::qWaitForWindowExposed(reset.get()));
        QTest::keyClicks(reset->phoneEdit(), mobile);
        QVERIFY(requestAndTypeSmsCode(*reset, mobile));
        // Lower case this time, where the registration used upper case, so both directions are
        // covered.
        reset->pictureCodeEdit()->setText(reset->checkCodeWidget()->code().toLower());
        reset->passwordEdit()->setText(newPassword);
        reset->confirmEdit()->setText(newPassword);
        QVERIFY(WidgetTestKit::press(reset->submitButton()));
        QVERIFY(takeMessages().isEmpty());
        QVERIFY2(TestSupport::waitFor([&] { return !reset->isVisible(); }, 10000),
                 qPrintable(toasts(*reset).join(QLatin1Char('|'))));

        const VendorProtocol::LoginReply second = login(mobile, newPassword);
        QVERIFY(second.parsed);
        QCOMPARE(second.status, 0);
        QVERIFY(!second.token.isEmpty());
        const VendorProtocol::LoginReply old = login(mobile, firstPassword);
        // The refusal has to be a readable reply with a non-zero status; a failed connection must
        // not count as a rejected password.
        QVERIFY(old.parsed);
        QVERIFY(old.status != 0);

        // Neither password nor its digest reached the log.
        const QByteArray log = TestSupport::readLog();
        // Shows that the log did record the reset request, so the searches below do not pass
        // merely because the log is empty.
        QVERIFY(log.contains("act=findpwd"));
        for (const QString &password : {firstPassword, newPassword}) {
            QVERIFY(!log.contains(password.toUtf8()));
            // The digest is what the request bodies carry in place of the password, so it has to
            // stay out of the log as well.
            QVERIFY(!log.contains(VendorProtocol::passwordDigest(password).toUtf8()));
        }
    }
};

QTEST_MAIN(TestRegistrationMirasim)
#include "tst_registration_mirasim.moc"
