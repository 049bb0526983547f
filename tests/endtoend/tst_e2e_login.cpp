/*
 * Drives a login through the real window, waits for DeskOpener to report a main window, then
 * follows that window's two account lists until the rows settle. A row settles by signing in with
 * an avatar or by showing the picture-code refusal. The Mirasim process must be running before the
 * login starts, so a failed setup ends the run. The settled rows also supply cookies that, with
 * the passwords and session token, are searched for in the log.
 */
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "shell/core/LogHandler.h"
#include "signin/LoginWindow.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/DeskOpener.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// The whole way from the login window to a main window whose sub-accounts of
// both platforms are signed in, against a real Mirasim.
class TestEndToEndLogin : public QObject
{
    Q_OBJECT

private:
    MirasimProcess m_sim;

    // The result has one entry per row, null where the row's widget is of another type, so its
    // size equals the row count. The pointers are borrowed from the list and end with the main
    // window.
    static QList<UserInfoListItem *> items(MainWindow *main, int tab)
    {
        QList<UserInfoListItem *> out;
        QListWidget *list = main->list(tab);
        for (int i = 0; i < list->count(); ++i)
            out << qobject_cast<UserInfoListItem *>(list->itemWidget(list->item(i)));
        return out;
    }

private slots:
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // A failure here leaves initTestCase at once, and QtTest then skips the login test.
        QVERIFY2(m_sim.start(11), qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();
    }

    void loginListsSignedInAccounts()
    {
        LoginWindow login;
        // Declared after login, so it is destroyed first and its pointer to the window stays
        // valid.
        DeskOpener desk(&login);
        login.show();
        login.accountEdit()->setText(DemoAccount::mobile());
        login.passwordEdit()->setText(DemoAccount::password());
        QVERIFY(WidgetTestKit::press(login.loginButton()));
        QVERIFY(TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }, 20000));
        MainWindow *main = desk.mainWindow();
        QVERIFY(main->isVisible());
        QVERIFY(!login.isVisible());

        const QList<UserInfoListItem *> netease = items(main, 0);
        const QList<UserInfoListItem *> yyg = items(main, 1);
        QVERIFY(!netease.isEmpty());
        QVERIFY(!yyg.isEmpty());
        // With 3 and 2 rows the label must contain "夺宝:3  云购:2", two spaces included.
        QVERIFY(main->countsLabel()->text().contains(
            QStringLiteral("夺宝:%1  云购:%2").arg(netease.size()).arg(yyg.size())));

        // Every account signs in and shows its avatar, except the one the
        // passport stops for a picture code, which says so in red.
        QVERIFY(TestSupport::waitFor(
            [&] {
                for (UserInfoListItem *item : netease + yyg) {
                    const bool signedIn =
                        item->subAccount().uid != 0 && !item->avatarPicture().isNull();
                    const bool challenged =
                        item->statusLabel()->text() == QStringLiteral("登录失败，点击处理此问题");
                    // A row with a uid but no avatar yet still counts as pending.
                    if (!signedIn && !challenged)
                        return false;
                }
                return true;
            },
            30000));
        // The wait accepts any number of refused rows, so this pass counts them and checks the
        // rest in detail.
        int challenged = 0;
        for (UserInfoListItem *item : netease + yyg) {
            if (item->statusLabel()->text() == QStringLiteral("登录失败，点击处理此问题")) {
                // The passport's picture-code account: its profile has no nickname yet.
                ++challenged;
                QCOMPARE(item->subAccount().type, 1);
                QVERIFY(item->subAccount().nickname.isEmpty());
                continue;
            }
            QVERIFY(item->subAccount().uid != 0);
            QVERIFY(!item->subAccount().nickname.isEmpty());
            QCOMPARE(item->nameLabel()->text(), item->subAccount().nickname);
            QVERIFY(!item->avatarPicture().isNull());
        }
        QCOMPARE(challenged, 1); // the seeded world flags exactly one
        QVERIFY(TestSupport::waitFor([main] { return main->allLoaded(); }, 10000));

        // Nothing secret of this run reached the log.
        QByteArrayList secrets = {DemoAccount::kPassword, DemoAccount::passwordMd5Hex(),
                                  login.session().token.toUtf8()};
        // Both spellings are needed: "a+b" would be logged as "a%2Bb" in encoded form, which a
        // search for the raw text misses.
        for (const SubAccount &record : main->subAccounts())
            secrets << record.password.toUtf8() << record.password.toUtf8().toPercentEncoding();
        for (UserInfoListItem *item : netease + yyg) {
            for (const QNetworkCookie &cookie : item->cookieStore()->getCookies()) {
                // Very short values, such as "1", could match unrelated log text.
                if (cookie.value().size() >= 6)
                    secrets << cookie.value();
            }
        }
        const QByteArray log = TestSupport::readLog();
        // Shows that the login did write to the log, so the searches below cannot pass on an empty
        // one.
        QVERIFY(log.contains("LoginWindow reply:"));
        for (const QByteArray &secret : secrets) {
            // QByteArray::contains is true for an empty argument, so an account without a password
            // would otherwise fail.
            if (!secret.isEmpty())
                QVERIFY2(!log.contains(secret), secret.constData());
        }
        delete main;
    }
};

QTEST_MAIN(TestEndToEndLogin)
#include "tst_e2e_login.moc"
