#include "AddAccountFixtures.h"

#include "accounts/SubAccount.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/InputCheckCode.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/OpenedFiles.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace AddAccountFixtures;

namespace {

// Status text that marks an item as held; heldItem() polls for it before a test may click.
const QString kHeld = QStringLiteral("登录失败，点击处理此问题");

// Each challenge id has a picture of its own colour.
QRgb pictureColour(int id)
{
    // Ids 1, 2 and 3 get hues 47, 94 and 141. As 47 and 360 share no factor, a hue comes back only
    // after 360 ids.
    return QColor::fromHsv((id * 47) % 360, 255, 200).rgb();
}

// The colour of a shown picture, for comparing with pictureColour().
QRgb colourOf(const QPixmap &picture)
{
    // One pixel stands for the whole picture. The picture must not be null, which openChallenge()
    // waits for before it returns the dialog.
    return picture.toImage().pixel(0, 0);
}

QStringList toastTexts(const QWidget *window)
{
    return WidgetTestKit::toastTexts(window);
}

// Takes the number out of a recorded query: "id=id7" gives the value "id7", mid(2) leaves "7", and
// the result is 7. A missing or malformed id gives 0.
int idNumber(const QByteArray &query)
{
    return QUrlQuery(QString::fromLatin1(query))
        .queryItemValue(QStringLiteral("id"))
        .mid(2)
        .toInt();
}

} // namespace

class TestChallenge : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase() and reused by init() for each new pair of servers.
    std::unique_ptr<TestCertificateAuthority> m_ca;
    std::unique_ptr<TestHttpServer> m_passport; // HTTPS
    std::unique_ptr<TestHttpServer> m_web;      // every HTTP role
    // Shared with the getid handler, which holds its own reference. Being atomic, it may be
    // advanced on a thread other than the test's.
    std::shared_ptr<std::atomic<int>> m_nextId;
    // Guards the bytes of m_checkAnswer, which the test writes and the checkcode handler reads.
    std::shared_ptr<QMutex> m_answerMutex;
    // Raw body of the code check's reply: the result code on the first line and, for some answers,
    // a follow-up URL on the second.
    std::shared_ptr<QByteArray> m_checkAnswer;

    // The handler reads the answer when a request comes in, so a change applies to the next check
    // without a new route. Call it after init(), which replaces the shared string.
    void setCheckAnswer(const QByteArray &answer)
    {
        QMutexLocker lock(m_answerMutex.get());
        *m_checkAnswer = answer;
    }

    // Reads the server's record anew on each call, so the polling lambdas see requests that came
    // in after they were created.
    QList<RecordedRequest> passportRequests(const QByteArray &path) const
    {
        return requestsTo(*m_passport, path);
    }

    // A NetEase account whose profile page gives a user id but no nickname:
    // the passport wants a picture code first.
    std::unique_ptr<UserInfoListItem> heldItem(const QString &account)
    {
        auto item = std::make_unique<UserInfoListItem>();
        // Handing over the account is what sets off the login; the wait below depends on it.
        item->setUserInfo(
            SubAccount::fromList(account, QStringLiteral("pw"), 1, 0, QString(), 0, QString()));
        // The lambda gets a plain pointer so that ownership stays with item. On a timeout the item
        // is destroyed and the caller gets null, hence the QVERIFY(item) in the tests.
        UserInfoListItem *raw = item.get();
        if (!TestSupport::waitFor([raw] { return raw->statusLabel()->text() == kHeld; }))
            return nullptr;
        return item;
    }

    // Opens the challenge by a click and waits for its picture.
    InputCheckCode *openChallenge(UserInfoListItem *item)
    {
        const int images = passportRequests("/services/getimg").size();
        item->show();
        if (!WidgetTestKit::press(item))
            return nullptr;
        InputCheckCode *dialog = ChallengeFlow::currentDialog();
        if (!dialog || dialog->parentWidget() != item)
            return nullptr;
        if (!TestSupport::waitFor([&] {
                return passportRequests("/services/getimg").size() > images &&
                       !dialog->picture().isNull();
            }))
            return nullptr;
        return dialog;
    }

    void submit(InputCheckCode *dialog, const QString &code)
    {
        dialog->codeEdit()->setText(code);
        QVERIFY(WidgetTestKit::press(dialog->submitButton()));
    }

    // The held item's challenge, opened by a click, with `code` submitted; null when it
    // did not open.
    QPointer<InputCheckCode> submitCode(UserInfoListItem *item, const QString &code)
    {
        QPointer<InputCheckCode> dialog = openChallenge(item);
        if (dialog)
            submit(dialog, code);
        return dialog;
    }

private slots:
    void initTestCase()
    {
        // Installed before any test runs, because checkAnswers() looks for the result code in the
        // log.
        LogHandler::install();
        m_ca = std::make_unique<TestCertificateAuthority>();
        QVERIFY2(m_ca->isValid(), qPrintable(m_ca->errorText()));
    }

    void init()
    {
        TestSupport::startPlatformServers(*m_ca, m_passport, m_web);

        // The shared state is made before the routes below capture it. Starting at 1 makes the
        // first challenge of each test "id1", which the expected queries and colours rely on.
        m_nextId = std::make_shared<std::atomic<int>>(1);
        m_answerMutex = std::make_shared<QMutex>();
        // Unless a test sets another answer, the code check replies 461, the wrong-code answer.
        m_checkAnswer = std::make_shared<QByteArray>("461\n");
        // The passport itself accepts the login and sets the session cookie; the item ends up held
        // because of the profile page routed below.
        m_passport->route(
            "POST", "/logins.jsp",
            withSessionCookie(ScriptedReply::ok(passportSuccessPage()), "challenge-session-0001"));
        // A local copy lets the lambda capture the counter by value instead of capturing this, so
        // the handler does not reach into the test object.
        auto nextId = m_nextId;
        m_passport->route("GET", "/services/getid", [nextId](const RecordedRequest &) {
            return ScriptedReply::ok("id" + QByteArray::number(nextId->fetch_add(1)), "text/plain");
        });
        // The colour is computed from the id in the request, so a shown picture proves which id
        // the client asked for.
        m_passport->route("GET", "/services/getimg", [](const RecordedRequest &r) {
            return ScriptedReply::ok(pngBytes(QColor(pictureColour(idNumber(r.query())))),
                                     "image/png");
        });
        auto mutex = m_answerMutex;
        auto answer = m_checkAnswer;
        m_passport->route("GET", "/services/checkcode", [mutex, answer](const RecordedRequest &) {
            QMutexLocker lock(mutex.get());
            return ScriptedReply::ok(*answer, "text/plain");
        });
        // The empty first argument is the missing nickname; 98765 is the user id that
        // clickOpensChallenge() expects in the account.
        m_web->route("GET", "/user/index.do",
                     ScriptedReply::ok(profilePage("", "http://img/a.png", "98765")));
        m_web->route("GET", "/next", ScriptedReply::ok("ok"));
    }

    void cleanup()
    {
        // Windows are closed while the servers still exist. The shared counter and answer are left
        // alone, as init() replaces them.
        WidgetTestKit::closeAllWindows();
        m_passport.reset();
        m_web.reset();
    }

    void dialogLayout()
    {
        QWidget host;
        InputCheckCode dialog(&host);
        QCOMPARE(dialog.size(), QSize(335, 300));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.titleWidget()->buttonStyle(), 2);
        QCOMPARE(dialog.pictureLabel()->size(), QSize(160, 50));
        QCOMPARE(dialog.codeEdit()->size(), QSize(160, 35));
        QCOMPARE(dialog.submitButton()->text(), QStringLiteral("提交验证码"));
        QCOMPARE(dialog.submitButton()->objectName(), QStringLiteral("greenButton"));
        QCOMPARE(dialog.submitButton()->size(), QSize(200, 40));
        auto *main = dialog.findChild<QVBoxLayout *>(QStringLiteral("m_MainLayout"));
        QVERIFY(main);
        QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(main->spacing(), 0);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.codeEdit());
        // Centred picture and code edit.
        QVERIFY(qAbs(dialog.pictureLabel()->geometry().center().x() - dialog.width() / 2) <= 1);
        QVERIFY(qAbs(dialog.codeEdit()->geometry().center().x() - dialog.width() / 2) <= 1);

        dialog.setImage(pngBytes(Qt::blue));
        QCOMPARE(dialog.picture().size(), QSize(16, 8));
        QCOMPARE(dialog.pictureLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0),
                 QColor(Qt::blue));
        dialog.showError(QStringLiteral("验证码有误"));
        QCOMPARE(toastTexts(&dialog), QStringList{QStringLiteral("验证码有误")});
        QCOMPARE(dialog.grab().toImage().pixelColor(150, 20), QColor(232, 86, 29));

        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QPointer<InputCheckCode> alive(&dialog);
        QVERIFY(WidgetTestKit::press(dialog.titleWidget()->closeButton()));
        QVERIFY(!dialog.isVisible());
        QVERIFY(alive);
    }

    void clickOpensChallenge()
    {
        std::unique_ptr<UserInfoListItem> item = heldItem(QStringLiteral("held1"));
        QVERIFY(item);
        QCOMPARE(item->subAccount().uid, 98765);

        // The right button belongs to the main window's context menu.
        QTest::mouseClick(item.get(), Qt::RightButton);
        // Has to come before the left click, because the dialog becomes a child of the item and
        // would be found here afterwards.
        QVERIFY(item->findChildren<InputCheckCode *>().isEmpty());

        InputCheckCode *dialog = openChallenge(item.get());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        const QList<RecordedRequest> ids = passportRequests("/services/getid");
        QCOMPARE(ids.size(), 1);
        QCOMPARE(ids.first().header("Content-Type"), QByteArray("text"));
        // The challenge runs on the login's session.
        QVERIFY(ids.first().header("Cookie").contains("OTOKEN_W=challenge-session-0001"));
        const QList<RecordedRequest> images = passportRequests("/services/getimg");
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first().query(), QByteArray("id=id1"));
        QCOMPARE(images.first().header("Content-Type"), QByteArray("text"));
        // Hue 47, the colour of id1, shows that the id from getid was passed to getimg and that
        // its picture reached the dialog.
        QCOMPARE(colourOf(dialog->picture()), pictureColour(1));
    }

    void clickOffersNothing_data()
    {
        QTest::addColumn<QByteArray>("passportPage");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("status");
        // Failed at the passport: no user id yet, and list items carry no vendor id.
        QTest::newRow("failed at passport") << passportRefusalPage("请输入验证码") << QByteArray()
                                            << QStringLiteral("请输入验证码");
        QTest::newRow("signed in")
            << passportSuccessPage() << profilePage("小明", "http://img/none.png", "98765")
            << QStringLiteral("98765");
    }

    void clickOffersNothing()
    {
        QFETCH(QByteArray, passportPage);
        QFETCH(QByteArray, profile);
        QFETCH(QString, status);
        m_passport->route("POST", "/logins.jsp", ScriptedReply::ok(passportPage));
        m_web->route("GET", "/user/index.do", ScriptedReply::ok(profile));
        UserInfoListItem item;
        item.setUserInfo(SubAccount::fromList(QStringLiteral("acc"), QStringLiteral("pw"), 1, 0,
                                              QString(), 0, QString()));
        QVERIFY(TestSupport::waitFor([&] { return item.statusLabel()->text() == status; }));
        item.show();
        QVERIFY(WidgetTestKit::press(&item));
        QTest::qWait(200);
        QVERIFY(item.findChildren<InputCheckCode *>().isEmpty());
        QVERIFY(passportRequests("/services/getid").isEmpty());
    }

    // What each answer of the code check leads to.
    void checkAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "WEB" stands for the web host's base URL
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("newPicture");
        // Kept apart from loginAgain because the last row logs in again without any request to
        // /next.
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<bool>("loginAgain");
        QTest::addColumn<bool>("dialogOpen");

        QTest::newRow("200 with follow-up")
            << QByteArray("200\nWEB/next?step=1") << QString() << false << true << true << false;
        // With the literal "null" in place of a URL the dialog closes, but there is neither a
        // follow-up request nor a second login.
        QTest::newRow("200 with null")
            << QByteArray("200\nnull") << QString() << false << false << false << false;
        QTest::newRow("401") << QByteArray("401\n") << QStringLiteral("请输入验证码") << true
                             << false << false << true;
        QTest::newRow("461 single line")
            << QByteArray("461") << QStringLiteral("验证码有误") << true << false << false << true;
        // The carriage return stays on the code: no number, nothing happens.
        QTest::newRow("200 with CR LF") << QByteArray("200\r\nWEB/next?step=1\r\n") << QString()
                                        << false << false << false << true;
        QTest::newRow("other code")
            << QByteArray("500\nWEB/next?step=1") << QString() << false << false << false << true;
        // A single "200" leaves the follow-up URL empty. The empty request fails at
        // once, and its reply, whose URL begins with the empty follow-up URL, counts
        // as the follow-up's answer: the account logs in again.
        QTest::newRow("200 single line")
            << QByteArray("200") << QString() << false << false << true << false;
    }

    // Runs one code check per row, waits for the effects the row expects, then compares exact
    // counts so that surplus requests fail as well.
    void checkAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QFETCH(bool, newPicture);
        QFETCH(bool, followUp);
        QFETCH(bool, loginAgain);
        QFETCH(bool, dialogOpen);
        // The base URL is filled in here because the data function runs before init(), when the
        // row's web server does not exist yet. Only the second line changes, so answer.left(3)
        // below is still the result code.
        setCheckAnswer(answer.replace("WEB", m_web->baseUrl().toUtf8()));

        std::unique_ptr<UserInfoListItem> item = heldItem(QStringLiteral("held2"));
        QVERIFY(item);
        QPointer<InputCheckCode> dialog = openChallenge(item.get());
        QVERIFY(dialog);
        // Five characters, just enough to be sent. The ampersand must arrive as %26, or it would
        // split the query and cut the code down to "ab".
        submit(dialog, QStringLiteral("ab&cd"));
        QVERIFY(TestSupport::waitFor(
            [this] { return !passportRequests("/services/checkcode").isEmpty(); }));
        const RecordedRequest check = passportRequests("/services/checkcode").first();
        QCOMPARE(check.query(),
                 QByteArray("filledVerifyID=ab%26cd&sysVerifyID=id1&isLoginException=1"));
        QCOMPARE(check.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(check.header("Content-Type"), QByteArray("text/html"));

        if (newPicture) {
            QVERIFY(TestSupport::waitFor(
                [&] { return colourOf(dialog->picture()) == pictureColour(2); }));
            QCOMPARE(passportRequests("/services/getid").size(), 2);
            QCOMPARE(passportRequests("/services/getimg").last().query(), QByteArray("id=id2"));
        }
        if (followUp) {
            QVERIFY(
                TestSupport::waitFor([this] { return !requestsTo(*m_web, "/next").isEmpty(); }));
            QCOMPARE(requestsTo(*m_web, "/next").first().query(), QByteArray("step=1"));
            QCOMPARE(requestsTo(*m_web, "/next").first().header("Content-Type"),
                     QByteArray("text"));
        }
        // The login made by heldItem() is already on record, so a repeated login makes the count
        // 2.
        if (loginAgain)
            QVERIFY(TestSupport::waitFor(
                [this] { return passportRequests("/logins.jsp").size() == 2; }));
        QTest::qWait(300); // time for anything that must not happen
        QCOMPARE(passportRequests("/logins.jsp").size(), loginAgain ? 2 : 1);
        QCOMPARE(requestsTo(*m_web, "/next").size(), followUp ? 1 : 0);
        QCOMPARE(passportRequests("/services/getid").size(), newPicture ? 2 : 1);
        QCOMPARE(toastTexts(dialog), toast.isEmpty() ? QStringList() : QStringList{toast});
        QVERIFY(dialog); // closing only hides it
        QCOMPARE(dialog->isVisible(), dialogOpen);
        // The code typed for the old picture is never sent again by itself.
        QCOMPARE(passportRequests("/services/checkcode").size(), 1);
        // Holds for each row, including those where nothing else happens: "500\nWEB/next?step=1"
        // must log "ret=500".
        QVERIFY(TestSupport::readLog().contains("ret=" + answer.left(3)));

        if (newPicture) {
            // The next code goes with the new picture's id.
            submit(dialog, QStringLiteral("fghij"));
            QVERIFY(TestSupport::waitFor(
                [this] { return passportRequests("/services/checkcode").size() == 2; }));
            QCOMPARE(passportRequests("/services/checkcode").last().query(),
                     QByteArray("filledVerifyID=fghij&sysVerifyID=id2&isLoginException=1"));
        }
    }

    void shortCodeNeverLeaves_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("four") << QStringLiteral("abcd");
        QTest::newRow("empty") << QString();
        // Four characters but twelve bytes in UTF-8, so a limit that counted bytes would let this
        // code through.
        QTest::newRow("four chinese") << QStringLiteral("验证码一");
    }

    void shortCodeNeverLeaves()
    {
        QFETCH(QString, code);
        std::unique_ptr<UserInfoListItem> item = heldItem(QStringLiteral("held3"));
        QVERIFY(item);
        InputCheckCode *dialog = openChallenge(item.get());
        QVERIFY(dialog);
        submit(dialog, code);
        QTest::qWait(300);
        QVERIFY(passportRequests("/services/checkcode").isEmpty());
        // A code that is too short is dropped silently: no toast appears and the dialog stays open
        // for another try.
        QVERIFY(toastTexts(dialog).isEmpty());
        QVERIFY(dialog->isVisible());
        // Filled up to five characters, it goes.
        submit(dialog, code.leftJustified(5, QLatin1Char('x')));
        // The padded codes are "abcdx", "xxxxx" and the four Chinese characters plus "x". A count
        // of exactly 1 also shows that the short attempt was not sent late.
        QVERIFY(TestSupport::waitFor(
            [this] { return passportRequests("/services/checkcode").size() == 1; }));
    }

    // The dialog opened last, by any item, is the one every challenge reply acts on.
    void oneDialogForTheProgram()
    {
        std::unique_ptr<UserInfoListItem> first = heldItem(QStringLiteral("first"));
        std::unique_ptr<UserInfoListItem> second = heldItem(QStringLiteral("second"));
        QVERIFY(first && second);
        QPointer<InputCheckCode> firstDialog = openChallenge(first.get());
        QVERIFY(firstDialog);
        QVERIFY(WidgetTestKit::press(firstDialog->titleWidget()->closeButton()));
        QPointer<InputCheckCode> secondDialog = openChallenge(second.get());
        QVERIFY(secondDialog);
        QCOMPARE(ChallengeFlow::currentDialog(), secondDialog.data());
        QCOMPARE(colourOf(secondDialog->picture()), pictureColour(2));

        // The first item's code is wrong: its new picture lands in the second dialog.
        setCheckAnswer("461\n");
        first->submitCheckCode(QStringLiteral("abcde"));
        QVERIFY(TestSupport::waitFor(
            [&] { return colourOf(secondDialog->picture()) == pictureColour(3); }));
        QCOMPARE(toastTexts(secondDialog), QStringList{QStringLiteral("验证码有误")});
        QVERIFY(toastTexts(firstDialog).isEmpty());
        QCOMPARE(colourOf(firstDialog->picture()), pictureColour(1));
    }

    // Closing the dialog does not stop the challenge: the follow-up still logs the account in.
    void answersAfterCloseStillHandled()
    {
        ScriptedReply slow = ScriptedReply::ok("ok");
        slow.delayMs = 500;
        m_web->route("GET", "/next", slow);
        setCheckAnswer("200\n" + m_web->baseUrl().toUtf8() + "/next");
        std::unique_ptr<UserInfoListItem> item = heldItem(QStringLiteral("held4"));
        QVERIFY(item);
        QPointer<InputCheckCode> dialog = openChallenge(item.get());
        QVERIFY(dialog);
        submit(dialog, QStringLiteral("abcde"));
        QVERIFY(TestSupport::waitFor([this] { return !requestsTo(*m_web, "/next").isEmpty(); }));
        QVERIFY(WidgetTestKit::press(dialog->titleWidget()->closeButton()));
        QVERIFY(!dialog->isVisible());
        QVERIFY(
            TestSupport::waitFor([this] { return passportRequests("/logins.jsp").size() == 2; }));
        QVERIFY(dialog);
    }

    // The follow-up address is the passport's to choose: one in another scheme than the
    // web's is never fetched, a file of this computer least of all.
    void followUpOnlyOverTheWeb()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString secret = folder.filePath(QStringLiteral("secret.txt"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("secret") == 6);
        file.close();
        OpenedFiles opened(folder.path());
        QVERIFY(opened.isValid());
        const QByteArray followUp = QUrl::fromLocalFile(secret).toEncoded();
        setCheckAnswer("200\n" + followUp);

        std::unique_ptr<UserInfoListItem> item = heldItem(QStringLiteral("held5"));
        QVERIFY(item);
        QVERIFY(submitCode(item.get(), QStringLiteral("abcde")));
        QVERIFY(TestSupport::waitFor(
            [&] { return TestSupport::readLog().contains("goto:" + followUp); }));
        QTest::qWait(300); // time for a read that must not happen
        QCOMPARE(opened.take("secret.txt"), 0);
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestChallenge)
#include "tst_challenge.moc"
