#include "accounts/ListItemProtocol.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/add/AddAccountWindow.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/InputCheckCode.h"
#include "desk/MainWindow.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/ToastWidget.h"
#include "signin/VendorProtocol.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Status text an item shows while its account waits for the picture code. It is compared in full,
// so other wording ends in a 20 second timeout rather than a mismatch message.
const QString kHeld = QStringLiteral("登录失败，点击处理此问题");

// Where a case compares the whole list, a second toast on the same window fails it just as a wrong
// text does.
QStringList toastTexts(const QWidget *window)
{
    return WidgetTestKit::toastTexts(window);
}

} // namespace

// Attaching accounts and answering the picture code against a real Mirasim:
// the add dialog, the vendor registration, the main window's list and the
// challenge dialog, all on the wire as the platforms and the vendor see them.
class TestEndToEndAddAccount : public QObject
{
    Q_OBJECT

private:
    // Started once and stopped once, so what a case changes at the vendor is still there for the
    // cases after it.
    MirasimProcess m_sim;
    QNetworkAccessManager m_network;
    // Set by initTestCase. Listing, deleting and each MainWindow need it, and the log is searched
    // for it at the end.
    QString m_token;
    // The vendor's list as it was before the deletions. It is where the cases get the accounts'
    // passwords and the nicknames they expect.
    QList<VendorProtocol::ListEntry> m_seeded;

    // Sends a POST, or a GET that ignores postBody when post is false, and waits up to 15 seconds.
    // A timeout or network error is not reported here: the caller gets whatever bytes have
    // arrived, and its own checks on the answer have to notice.
    QByteArray fetch(const QNetworkRequest &request, const QByteArray &postBody = QByteArray(),
                     bool post = true)
    {
        QNetworkReply *reply = post ? m_network.post(request, postBody) : m_network.get(request);
        TestSupport::waitFor([reply] { return reply->isFinished(); }, 15000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    QByteArray vendor(const QString &action, const QByteArray &body)
    {
        return fetch(Http::desktopRequest(VendorProtocol::actionUrl(action)), body);
    }

    // Asks the vendor anew on each call, so it shows the present state where m_seeded shows the
    // first one.
    QList<VendorProtocol::ListEntry> listed()
    {
        return VendorProtocol::readList(
                   vendor(QStringLiteral("listacc"), VendorProtocol::listBody(m_token)))
            .entries;
    }

    // An account that is not in the snapshot gives a default entry. Callers check that the
    // password is not empty, which keeps them from going on with such an entry.
    VendorProtocol::ListEntry seeded(const QString &account) const
    {
        for (const VendorProtocol::ListEntry &entry : m_seeded) {
            if (entry.account == account)
                return entry;
        }
        return {};
    }

    // The code of a picture, as Mirasim's admin listener tells it.
    QString pictureCode(const QString &challengeId)
    {
        const QByteArray body = fetch(
            QNetworkRequest(QUrl(m_sim.adminUrl() + QStringLiteral("/admin/netease/challenge?id=") +
                                 challengeId)),
            QByteArray(), false);
        // The flag is not looked at here; callers check that the code is five characters long
        // instead.
        bool ok = false;
        return Reply::string(Reply::parseObject(body, &ok), QStringLiteral("code"));
    }

    // The tab counts from 0 while platform types count from 1, so callers pass type - 1. The
    // result is null until the row exists, which makes the method fit for polling inside waitFor.
    static UserInfoListItem *itemOf(MainWindow &w, int tab, const QString &account)
    {
        QListWidget *list = w.list(tab);
        for (int i = 0; i < list->count(); ++i) {
            // The cast gives null for a row that has no widget or a widget of another class, and
            // such a row is passed over.
            auto *item = qobject_cast<UserInfoListItem *>(list->itemWidget(list->item(i)));
            if (item && item->subAccount().account == account)
                return item;
        }
        return nullptr;
    }

    // Opens the add dialog from the main window on the platform's tab, types and adds.
    AddAccountWindow *add(MainWindow &w, int type, const QString &account, const QString &password)
    {
        const int before = w.findChildren<AddAccountWindow *>().size();
        w.tabWidget()->setCurrentIndex(type - 1);
        w.onAddAccount();
        const QList<AddAccountWindow *> dialogs = w.findChildren<AddAccountWindow *>();
        if (dialogs.size() != before + 1)
            return nullptr;
        AddAccountWindow *dialog = dialogs.last();
        dialog->accountEdit()->setText(account);
        dialog->passwordEdit()->setText(password);
        if (!WidgetTestKit::press(dialog->addButton()))
            return nullptr;
        return dialog;
    }

private slots:
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        // Installed before the first request, so that the login below also falls under the log
        // check at the end.
        LogHandler::install();
        QVERIFY2(m_sim.start(23), qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();

        const VendorProtocol::LoginReply login = VendorProtocol::readLogin(
            vendor(QStringLiteral("login"),
                   VendorProtocol::loginBody(DemoAccount::mobile(), DemoAccount::password())));
        // Checked first, because the status means something only in an answer that could be read.
        QVERIFY(login.parsed);
        QCOMPARE(login.status, 0);
        m_token = login.token;
        // Has to be read before the deletions, or the three accounts' passwords would be missing
        // from the snapshot.
        m_seeded = listed();
        QVERIFY(!m_seeded.isEmpty());

        // Take three seeded accounts off the vendor's list, so that adding them is new.
        for (const VendorProtocol::ListEntry &entry : m_seeded) {
            if (entry.account != QStringLiteral("15800001111") &&
                entry.account != QStringLiteral("qingfeng2016@mira163.test") &&
                entry.account != QStringLiteral("beipiao_aqiang@mira163.test"))
                continue;
            bool ok = false;
            const QJsonObject answer = Reply::parseObject(
                vendor(QStringLiteral("delaccount"),
                       ListItemProtocol::deleteAccountBody(entry.account, entry.type, m_token)),
                &ok);
            QVERIFY(ok);
            QCOMPARE(Reply::integer(answer, QStringLiteral("status")), 0);
        }
        // The loop matches by account name alone. A name that was missing from the list, or on it
        // twice, would make the difference other than three and stop the run here.
        QCOMPARE(listed().size(), m_seeded.size() - 3);
    }

    void cleanupTestCase() { m_sim.stop(); }

    // QtTest calls this after each data row too, so windows left open by one row do not reach the
    // next.
    void cleanup() { WidgetTestKit::closeAllWindows(); }

    // Each row uses one of the accounts taken off in initTestCase. The third is left for
    // challengeAccountReleased.
    void attachNewAccount_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::newRow("yyg") << 2 << QStringLiteral("15800001111");
        QTest::newRow("netease") << 1 << QStringLiteral("qingfeng2016@mira163.test");
    }

    void attachNewAccount()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        const VendorProtocol::ListEntry entry = seeded(account);
        QCOMPARE(entry.type, type);
        QVERIFY(!entry.pwd.isEmpty());

        MainWindow w;
        w.setToken(m_token);
        w.setCounts({});
        w.show();
        AddAccountWindow *dialog = add(w, type, account, entry.pwd);
        QVERIFY(dialog);
        QCOMPARE(dialog->platformCombo()->currentData().toInt(), type);
        QVERIFY(
            TestSupport::waitFor([&] { return itemOf(w, type - 1, account) != nullptr; }, 20000));
        QVERIFY(!dialog->isVisible());
        QVERIFY(toastTexts(dialog).contains(QStringLiteral("自动登录 %1 请稍后...").arg(account)));

        // Listed and signed in by its own item, with the platform's nickname and avatar.
        UserInfoListItem *item = itemOf(w, type - 1, account);
        QVERIFY(TestSupport::waitFor(
            [item] { return item->subAccount().uid != 0 && !item->avatarPicture().isNull(); },
            20000));
        QCOMPARE(item->subAccount().nickname, entry.nickname);
        QCOMPARE(item->nameLabel()->text(), entry.nickname);

        // The vendor keeps it now, with what the platform said about it.
        bool registered = false;
        for (const VendorProtocol::ListEntry &now : listed()) {
            if (now.account == account && now.type == type) {
                registered = true;
                QCOMPARE(now.nickname, entry.nickname);
                QCOMPARE(now.uid, item->subAccount().uid);
            }
        }
        QVERIFY(registered);

        // A second add of the same account: the vendor refuses and the dialog stays.
        AddAccountWindow *again = add(w, type, account, entry.pwd);
        QVERIFY(again);
        QVERIFY(TestSupport::waitFor([again] { return !toastTexts(again).isEmpty(); }, 20000));
        QCOMPARE(toastTexts(again), QStringList{QStringLiteral("该小号已经添加过了")});
        QVERIFY(again->isVisible());
        QCOMPARE(again->addButton()->isEnabled(), type == 2);
        QCOMPARE(w.list(type - 1)->count(), 1);
    }

    // The two platforms word the refusal differently, hence a toast for each row.
    void wrongPasswordIsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("toast");
        QTest::newRow("yyg") << 2 << QStringLiteral("15800002222")
                             << QStringLiteral("用户名或密码错误");
        QTest::newRow("netease") << 1 << QStringLiteral("juzi_soda@mira163.test")
                                 << QStringLiteral("帐号或密码错误");
    }

    void wrongPasswordIsRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        QFETCH(QString, toast);
        MainWindow w;
        w.setToken(m_token);
        w.setCounts({});
        AddAccountWindow *dialog = add(w, type, account, QStringLiteral("not&the=pass+word#"));
        QVERIFY(dialog);
        QVERIFY(TestSupport::waitFor([dialog] { return !toastTexts(dialog).isEmpty(); }, 20000));
        QCOMPARE(toastTexts(dialog), QStringList{toast});
        QVERIFY(dialog->addButton()->isEnabled());
        QCOMPARE(w.list(type - 1)->count(), 0);
    }

    // The seeded account the passport stops for a picture code: added, then
    // released through the challenge dialog, then signed in.
    void challengeAccountReleased()
    {
        const QString account = QStringLiteral("beipiao_aqiang@mira163.test");
        const VendorProtocol::ListEntry entry = seeded(account);
        QVERIFY(!entry.pwd.isEmpty());
        MainWindow w;
        w.setToken(m_token);
        w.setCounts({});
        w.show();
        QVERIFY(add(w, 1, account, entry.pwd));
        QVERIFY(TestSupport::waitFor([&] { return itemOf(w, 0, account) != nullptr; }, 20000));
        UserInfoListItem *item = itemOf(w, 0, account);
        QVERIFY(
            TestSupport::waitFor([item] { return item->statusLabel()->text() == kHeld; }, 20000));
        QVERIFY(item->subAccount().uid != 0);
        QVERIFY(item->subAccount().nickname.isEmpty());

        QVERIFY(WidgetTestKit::press(item));
        QPointer<InputCheckCode> dialog = ChallengeFlow::currentDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), item);
        QVERIFY(TestSupport::waitFor([&] { return !dialog->picture().isNull(); }, 20000));
        QCOMPARE(dialog->picture().size(), QSize(160, 50));

        // A wrong code: told so, and a new picture with a new id.
        const QString firstId = item->challengeId();
        QVERIFY(!firstId.isEmpty());
        const QString firstCode = pictureCode(firstId);
        QCOMPARE(firstCode.size(), 5);
        const QImage firstPicture = dialog->picture().toImage();
        dialog->codeEdit()->setText(firstCode == QStringLiteral("ZZZZZ") ? QStringLiteral("YYYYY")
                                                                         : QStringLiteral("ZZZZZ"));
        QVERIFY(WidgetTestKit::press(dialog->submitButton()));
        QVERIFY(TestSupport::waitFor([&] { return !toastTexts(dialog).isEmpty(); }, 20000));
        QCOMPARE(toastTexts(dialog), QStringList{QStringLiteral("验证码有误")});
        QVERIFY(TestSupport::waitFor(
            [&] {
                return item->challengeId() != firstId &&
                       dialog->picture().toImage() != firstPicture;
            },
            20000));

        // The right code releases the account; it signs in again at once.
        const QString code = pictureCode(item->challengeId());
        QCOMPARE(code.size(), 5);
        dialog->codeEdit()->setText(code);
        QVERIFY(WidgetTestKit::press(dialog->submitButton()));
        QVERIFY(TestSupport::waitFor([&] { return !dialog->isVisible(); }, 20000));
        QVERIFY(TestSupport::waitFor(
            [item] {
                return !item->subAccount().nickname.isEmpty() && !item->avatarPicture().isNull();
            },
            20000));
        QCOMPARE(item->subAccount().nickname, entry.nickname);
        QCOMPARE(item->nameLabel()->text(), entry.nickname);
        QCOMPARE(item->statusLabel()->text(), QString::number(item->subAccount().uid));
        QVERIFY(dialog); // hidden, still the item's child
    }

    // Platform passwords and the vendor token travelled all along; none reached the log.
    void logKeepsSecrets()
    {
        const QByteArray log = TestSupport::readLog();
        // Proves that the log holds the add requests; an empty log would pass the searches below.
        QVERIFY(log.contains("act=addaccount"));
        QVERIFY(!log.contains(m_token.toUtf8()));
        for (const VendorProtocol::ListEntry &entry : m_seeded) {
            // An empty text is found in any log, so without this check an empty password would
            // look like a leak.
            QVERIFY(!entry.pwd.isEmpty());
            QVERIFY2(!log.contains(entry.pwd.toUtf8()), qPrintable(entry.account));
            // In a request the password travels encoded, so a logged body would show this form and
            // not the plain one.
            QVERIFY(!log.contains(Http::encodeTyped(entry.pwd).toUtf8()));
        }
        QVERIFY(!log.contains("not&the=pass+word#"));
        QVERIFY(!log.contains(Http::encodeTyped(QStringLiteral("not&the=pass+word#")).toUtf8()));
    }
};

QTEST_MAIN(TestEndToEndAddAccount)
#include "tst_e2e_addaccount.moc"
