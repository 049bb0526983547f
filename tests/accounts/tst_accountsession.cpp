#include "accounts/AccountSession.h"
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogMask.h"
#include "shell/core/RetiredManagers.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

// The session of a sub-account without any widget: the program's core links
// no widget library, and neither does this test.
namespace {

// Compared byte for byte and not decoded as a picture here, so plain text will do.
const QByteArray kAvatarBytes = "avatar-picture-bytes";

// The password holds &, =, + and #, which have a meaning in form bodies and URLs. The numbers 55
// and 66 differ from the ids in the scripted answers (9001 and 4321), so a test can tell that
// sign-in replaced them.
SubAccount record(int type)
{
    return SubAccount::fromList(QStringLiteral("alice"), QStringLiteral("Pa&s=w+rd#Z9"), type, 55,
                                QStringLiteral("vendor-nick"), 66,
                                QStringLiteral("http://vendor/avatar.png"));
}

// Closes the connection in place of an answer, so the client sees a network error and no HTTP
// status.
ScriptedReply dropped()
{
    ScriptedReply reply;
    reply.dropConnection = true;
    return reply;
}

// Retries wait a thousandth of their delay: 5, 10, 20 ms …
int shortWait(int delayMs)
{
    // Integer division: 5000 becomes 5 and 300000 becomes 300. The session still announces the
    // full delay in its signal, which is why the tests compare with 5000 and not with 5.
    return delayMs / 1000;
}

// Takes the first argument of each recorded signal in the order sent, so one comparison of lists
// checks the number, the values and the order of the delays.
QList<int> delaysOf(const QSignalSpy &spy)
{
    QList<int> delays;
    for (const QList<QVariant> &arguments : spy)
        delays << arguments.at(0).toInt();
    return delays;
}

} // namespace

class TestAccountSession : public QObject
{
    Q_OBJECT

private:
    // Declared before the servers, so it is destroyed after them.
    TestCertificateAuthority m_ca;
    // Gets the login requests of both platforms, so its request count is the number of login
    // attempts that reached it.
    std::unique_ptr<TestHttpServer> m_passport;
    // Stands for the remaining hosts: profile page, login info, avatars and the vendor's deletion
    // call.
    std::unique_ptr<TestHttpServer> m_web;

    // The profile page names the avatar at `avatarSrc`, by default a picture of the web host.
    void routeNetease(const QString &nickname, const QString &avatarSrc = QString())
    {
        const QByteArray page =
            "<html><head><title>\xe8\xb7\xb3\xe8\xbd\xac\xe6\x8f\x90\xe7\xa4\xba</title></head>"
            "<body>ok</body></html>";
        m_passport->route("POST", "/logins.jsp",
                          withCookie(ScriptedReply::ok(page), "OTOKEN=otoken-value-3c2b1a0f9e"));
        QString profile = QStringLiteral("<html><body>\n");
        if (!nickname.isEmpty())
            profile += QStringLiteral("<span class=\"txt\" pro=\"nickname\">") + nickname +
                       QStringLiteral("</span>\n");
        profile +=
            QStringLiteral("<img pro=\"avatar\" class=\"pic\" src=\"") +
            (avatarSrc.isEmpty() ? m_web->baseUrl() + QStringLiteral("/img/a.png") : avatarSrc) +
            QStringLiteral("\">\n<script>var user = { cid : '9001', x : 1 "
                           "};</script></body></html>");
        m_web->route("GET", "/user/index.do", ScriptedReply::ok(profile.toUtf8()));
        m_web->route("GET", "/img/a.png", ScriptedReply::ok(kAvatarBytes, "image/png"));
    }

    // Both servers answer /JPData: on the passport server it is the login, on the web server the
    // login info. The photo is given as a bare file name, and the avatar route below is where the
    // session looks for it.
    void routeYyg()
    {
        m_passport->route("GET", "/JPData",
                          withCookie(ScriptedReply::ok("jsonp1({\"state\":0,\"num\":0})"),
                                     "YYGSESSION=yyg-session-8d7e6f5a4b"));
        m_web->route("GET", "/JPData",
                     ScriptedReply::ok("jsonp2({\"username\":\"云友\",\"userID\":4321,"
                                       "\"userPhoto\":\"face.png\",\"userWeb\":\"777\"})"));
        m_web->route("GET", "/UserFace/160/face.png", ScriptedReply::ok(kAvatarBytes, "image/png"));
    }

    // Counts since the server was started or since the last clearRequests().
    int passportLogins() const { return m_passport->requests().size(); }

private slots:
    // Qt Test calls this before each test function and again before each data row, so request
    // counts and routes start afresh.
    void init()
    {
        TestSupport::startPlatformServers(m_ca, m_passport, m_web);
        HostRoles::applyTlsTrust();
    }

    void neteaseSignsIn()
    {
        routeNetease(QStringLiteral("网易甲"));
        // The long upkeep interval keeps ticks out of the test; otherwise they could add requests
        // of their own.
        AccountSession session(60000);
        QSignalSpy profile(&session, &AccountSession::profileRead);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.start(record(PlatformType::Netease));
        // The avatar is the last step of a sign-in, so once it has arrived the profile signal must
        // already have been sent.
        QVERIFY(avatar.wait(10000));
        QCOMPARE(profile.count(), 1);
        QCOMPARE(profile.first().at(0).toString(), QStringLiteral("网易甲"));
        QCOMPARE(profile.first().at(1).toString(), QStringLiteral("9001"));
        QCOMPARE(avatar.first().at(0).toByteArray(), kAvatarBytes);
        // The page's cid is the text '9001'; the signal passes it on as text, while the record
        // holds it as a number. The vendor's uid reads 0 after sign-in, although record() passed
        // no zero.
        QCOMPARE(session.subAccount().uid, 9001);
        QCOMPARE(session.subAccount().vendorUid, 0);
        QVERIFY(session.isUpkeepRunning());
        // NetEase accounts are not logged in again by the upkeep.
        session.updateCookie();
        // That nothing happens cannot be waited for with a signal, so the test gives a login time
        // to arrive and then counts.
        QTest::qWait(100);
        QCOMPARE(passportLogins(), 1);
    }

    // The avatar's address is the platform page's to choose: one in another scheme than
    // the web's is never read, a file of this computer least of all.
    void neteaseAvatarOnlyOverTheWeb_data()
    {
        QTest::addColumn<QString>("src"); // %FILE% stands for a local file's path
        QTest::newRow("local file") << QStringLiteral("file://%FILE%");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,") +
                                     QString::fromLatin1(kAvatarBytes.toBase64());
    }

    void neteaseAvatarOnlyOverTheWeb()
    {
        QFETCH(QString, src);
        // A small file every user may read, as a hostile page would name it.
        const QString path = QStringLiteral("/etc/passwd");
        QVERIFY(QFileInfo(path).isReadable());
        routeNetease(QStringLiteral("网易甲"), src.replace(QStringLiteral("%FILE%"), path));
        AccountSession session(60000);
        QSignalSpy profile(&session, &AccountSession::profileRead);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.start(record(PlatformType::Netease));
        QVERIFY(profile.wait(10000));
        // Proving that nothing follows: a file or data URL would have been read at once.
        QTest::qWait(300);
        QCOMPARE(avatar.count(), 0);
    }

    // The enum travels through an int column, so the table needs no meta type for it.
    void failuresAreTold_data()
    {
        QTest::addColumn<bool>("passportRefuses");
        QTest::addColumn<int>("failure");
        QTest::newRow("passport") << true << int(AccountSession::Failure::Passport);
        QTest::newRow("no nickname") << false << int(AccountSession::Failure::Profile);
    }
    void failuresAreTold()
    {
        QFETCH(bool, passportRefuses);
        QFETCH(int, failure);
        // The nickname is missing in both rows. The refused row still has to report Passport,
        // which shows that the session stops at the login and does not go on to the profile.
        routeNetease(QString());
        // Setting a method and path again replaces the earlier answer. The refusal arrives as a
        // normal page, so the session has to recognise it by its content and not by an HTTP
        // status.
        if (passportRefuses)
            m_passport->route("POST", "/logins.jsp",
                              ScriptedReply::ok("<html><head><title>x</title></head><body><div "
                                                "class=\"info\" id=\"eHint\">密码错误</div></body>"
                                                "</html>"));
        AccountSession session(60000);
        session.setRetryWait(shortWait);
        QSignalSpy failed(&session, &AccountSession::signInFailed);
        QSignalSpy retries(&session, &AccountSession::signInRetryScheduled);
        session.start(record(PlatformType::Netease));
        QVERIFY(failed.wait(10000));
        QCOMPARE(int(failed.first().at(0).value<AccountSession::Failure>()), failure);
        QVERIFY(!session.isUpkeepRunning());
        // A refusal is never tried again on its own.
        QVERIFY(!session.isRetryPending());
        // With shortWait a first retry would come after 5 ms, so 200 ms is ample time for one to
        // show up.
        QTest::qWait(200);
        QCOMPARE(retries.count(), 0);
        QCOMPARE(passportLogins(), 1);
    }

    void retryDelaysGrow_data()
    {
        QTest::addColumn<int>("retry");
        QTest::addColumn<int>("delayMs");
        // The delay doubles from 5000 and is capped at 300000: retry 6 gives 5000 * 32 = 160000,
        // retry 7 would give 320000 and is held at the cap. Retry 40 is there for overflow, since
        // 5000 doubled 39 times does not fit an int.
        const QList<QPair<int, int>> table{{1, 5000},   {2, 10000},  {3, 20000},  {4, 40000},
                                           {5, 80000},  {6, 160000}, {7, 300000}, {8, 300000},
                                           {9, 300000}, {40, 300000}};
        for (const auto &row : table)
            QTest::addRow("retry %d", row.first) << row.first << row.second;
    }
    void retryDelaysGrow()
    {
        QFETCH(int, retry);
        QFETCH(int, delayMs);
        QCOMPARE(AccountSession::retryDelayMs(retry), delayMs);
    }

    // A sign-in whose replies are cut is tried again after growing delays until one
    // gets through; once signed in, the next cut starts from the first delay again.
    // Qt itself sends a request again on a connection closed before any answer, so a
    // dropping server drops until the session has scheduled its retries.
    void transportCutSignInIsRetried_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("onPassport");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("cuts");
        QTest::addColumn<QString>("cut");
        const QByteArray neteaseLogin = "/logins.jsp";
        const QByteArray profile = "/user/index.do";
        const QByteArray avatar = "/img/a.png";
        const QByteArray yyg = "/JPData";
        const int netease = PlatformType::Netease;
        const int yygType = PlatformType::Yyg;
        QTest::newRow("NetEase passport dropped")
            << netease << QByteArray("POST") << true << neteaseLogin << 3 << "drop";
        QTest::newRow("NetEase passport truncated")
            << netease << QByteArray("POST") << true << neteaseLogin << 4 << "truncate";
        QTest::newRow("NetEase passport 503")
            << netease << QByteArray("POST") << true << neteaseLogin << 2 << "503";
        QTest::newRow("NetEase profile truncated")
            << netease << QByteArray("GET") << false << profile << 2 << "truncate";
        // Whole as HTTP goes, but ending before the user id: no sign-in with user id 0.
        QTest::newRow("NetEase profile without its user id")
            << netease << QByteArray("GET") << false << profile << 2 << "before user id";
        QTest::newRow("NetEase avatar dropped")
            << netease << QByteArray("GET") << false << avatar << 1 << "drop";
        QTest::newRow("Yyg login dropped")
            << yygType << QByteArray("GET") << true << yyg << 4 << "drop";
        QTest::newRow("Yyg login info truncated")
            << yygType << QByteArray("GET") << false << yyg << 2 << "truncate";
        // Whole as HTTP goes (its length says so), half a JSONP: no error, nothing to read.
        QTest::newRow("Yyg login info cut short")
            << yygType << QByteArray("GET") << false << yyg << 2 << "short";
    }
    void transportCutSignInIsRetried()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, method);
        QFETCH(bool, onPassport);
        QFETCH(QByteArray, path);
        QFETCH(int, cuts);
        QFETCH(QString, cut);
        if (type == PlatformType::Netease)
            routeNetease(QStringLiteral("网易甲"));
        else
            routeYyg();
        TestHttpServer *server = onPassport ? m_passport.get() : m_web.get();
        // The route as set, taken back from the server by asking it once.
        RecordedRequest probe;
        probe.method = method;
        probe.target = path;
        const ScriptedReply good = server->answer(probe);
        server->clearRequests();
        ScriptedReply bad = dropped();
        if (cut == QLatin1String("truncate")) {
            bad = good;
            bad.truncateTo = good.body.size() / 2;
        } else if (cut == QLatin1String("short")) {
            bad = good;
            bad.body = good.body.left(good.body.size() / 2);
        } else if (cut == QLatin1String("before user id")) {
            bad = good;
            bad.body = good.body.left(good.body.indexOf("<script>"));
        } else if (cut == QLatin1String("503")) {
            bad = ScriptedReply::withStatus(503, "busy");
        }
        // The server cuts while fewer than `cutsLeft` retries were scheduled.
        auto scheduled = std::make_shared<std::atomic<int>>(0);
        auto cutsLeft = std::make_shared<std::atomic<int>>(cuts);
        server->route(method, path, [=](const RecordedRequest &) {
            return scheduled->load() < cutsLeft->load() ? bad : good;
        });

        AccountSession session(60000);
        session.setRetryWait(shortWait);
        connect(&session, &AccountSession::signInRetryScheduled, this,
                [scheduled] { ++*scheduled; });
        QSignalSpy retries(&session, &AccountSession::signInRetryScheduled);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        QSignalSpy failed(&session, &AccountSession::signInFailed);
        session.start(record(type));
        QVERIFY(avatar.wait(10000));
        QList<int> expected;
        for (int n = 1; n <= cuts; ++n)
            expected << AccountSession::retryDelayMs(n);
        QCOMPARE(delaysOf(retries), expected);
        QCOMPARE(failed.count(), 0);
        // A cut after the first bytes of an answer, or a server error, is not sent again
        // by Qt: each attempt is one login.
        if (cut != QLatin1String("drop"))
            QCOMPARE(passportLogins(), cuts + 1);
        QVERIFY(!session.isRetryPending());

        // Signed in: a later cut waits the first delay again.
        retries.clear();
        *scheduled = 0;
        *cutsLeft = 1;
        session.platformLogin();
        QVERIFY(avatar.wait(10000));
        QCOMPARE(delaysOf(retries), QList<int>{AccountSession::retryDelayMs(1)});
    }

    // A retry waits its whole delay: with the program's own waits nothing is sent
    // again within the first seconds.
    void retryWaitsItsDelay()
    {
        routeNetease(QStringLiteral("网易甲"));
        // A body of 400 bytes that stops after 100 counts as a cut connection. The route stays
        // like this, so a retry sent too early would be cut and counted as well.
        ScriptedReply cut = ScriptedReply::ok(QByteArray(400, 'x'));
        cut.truncateTo = 100;
        m_passport->route("POST", "/logins.jsp", cut);
        AccountSession session(60000);
        QSignalSpy retries(&session, &AccountSession::signInRetryScheduled);
        session.start(record(PlatformType::Netease));
        QVERIFY(retries.wait(10000));
        QCOMPARE(retries.first().at(0).toInt(), 5000);
        QVERIFY(session.isRetryPending());
        // The signal comes when the retry is scheduled, not when it is sent. One second lies well
        // inside the 5000 ms, so a second login here would mean the wait was skipped.
        QTest::qWait(1000);
        QCOMPARE(passportLogins(), 1);
    }

    // An answer about the request itself (not found, access denied) is not a cut
    // connection: the same request would get it again.
    void contentErrorsAreNotRetried()
    {
        routeNetease(QStringLiteral("网易甲"));
        m_passport->route("POST", "/logins.jsp", ScriptedReply::withStatus(404));
        AccountSession session(60000);
        session.setRetryWait(shortWait);
        QSignalSpy retries(&session, &AccountSession::signInRetryScheduled);
        session.start(record(PlatformType::Netease));
        // Waits for the request to reach the server, since the test expects no retry signal it
        // could wait for. The pause after it leaves time for the answer and for a retry after 5
        // ms.
        QVERIFY(m_passport->waitForRequests(1, 10000));
        QTest::qWait(200);
        QCOMPARE(retries.count(), 0);
        QCOMPARE(passportLogins(), 1);
    }

    // A Yyg account is logged in again on every upkeep tick, in the same store.
    void yygUpkeepLogsInAgain()
    {
        routeYyg();
        // A short interval, so several upkeep ticks fall within the test.
        AccountSession session(40);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.start(record(PlatformType::Yyg));
        QVERIFY(avatar.wait(10000));
        const CookieSource store = session.cookieStore();
        // Four logins are the first one and three by the upkeep.
        QVERIFY(TestSupport::waitFor([this] { return passportLogins() >= 4; }));
        // Compares the handles, not the cookies: whoever took the store after the first login
        // still holds the one that later logins fill.
        QCOMPARE(session.cookieStore(), store);
        QCOMPARE(session.subAccount().uid, 4321);
        QCOMPARE(session.subAccount().userWeb, 777);
        QCOMPARE(session.subAccount().nickname, QStringLiteral("云友"));
    }

    // After a transport error the session works on fresh managers, and the
    // replaced ones go once their last reply is done instead of piling up.
    void transportErrorsReleaseOldManagers()
    {
        ScriptedReply dropped;
        dropped.dropConnection = true;
        m_passport->route("GET", "/JPData", dropped);
        AccountSession session(60000);
        // Managers are kept in pairs, the session's manager at even places and its check manager
        // at odd ones, so size() - 2 is the manager last seen in use. A QPointer turns null when
        // its object is deleted, which is what the count at the end relies on.
        QList<QPointer<QNetworkAccessManager>> seen{session.manager(), session.checkManager()};
        session.start(record(PlatformType::Yyg));
        for (int i = 0; i < 20; ++i) {
            // Used for comparison and not followed, because this manager may be deleted while the
            // test waits.
            QNetworkAccessManager *before = seen.at(seen.size() - 2);
            QVERIFY(TestSupport::waitFor([&] { return session.manager() != before; }, 10000));
            seen << session.manager() << session.checkManager();
            // Starts the next round at once; the session's own retry would wait at least 5000 ms.
            session.platformLogin();
        }
        // The last platformLogin() of the loop is still under way. When it fails the managers are
        // replaced once more, and that makes the last pair in the list an old one too.
        QVERIFY(TestSupport::waitFor([&] { return session.manager() != seen.at(seen.size() - 2); },
                                     10000));
        QVERIFY(TestSupport::waitFor([&] { return session.retiredManagerCount() == 0; }, 10000));
        int alive = 0;
        for (const QPointer<QNetworkAccessManager> &manager : seen)
            alive += !manager.isNull();
        QCOMPARE(alive, 0);
        QCOMPARE(Net::retiredManagersWaiting(), 0);
        // Replacing managers must not create further stores: the one cookie store serves them all.
        QCOMPARE(session.findChildren<NetworkCookie *>().size(), 1);

        // The platform is back: the fresh managers sign the account in.
        routeYyg();
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.platformLogin();
        QVERIFY(avatar.wait(10000));
    }

    // A store a window holds outlives the session; one nobody holds goes with it.
    void heldStoreOutlivesSession()
    {
        routeYyg();
        // Created with new, so that the test can choose when it ends.
        auto *session = new AccountSession(60000);
        QSignalSpy avatar(session, &AccountSession::avatarLoaded);
        session->start(record(PlatformType::Yyg));
        QVERIFY(avatar.wait(10000));
        CookieSource held = session->cookieStore();
        QVERIFY(!held->getCookies().isEmpty());
        delete session;
        // A QObject deletes its children, so the session has to let go of the store before it is
        // destroyed; otherwise the handle would point to a deleted object.
        QVERIFY(held->parent() == nullptr);
        QVERIFY(!held->getCookies().isEmpty());
        // Observes the store without keeping it alive. After held.reset() it must be null at once,
        // with no event loop run in between.
        QPointer<const NetworkCookie> watch(held.data());
        held.reset();
        QVERIFY(watch.isNull());
    }

    void deletionAsksTheVendor()
    {
        // The route is set for the bare path while the request carries ?act=delaccount, so the
        // query plays no part in finding a route.
        m_web->route("POST", "/", ScriptedReply::json("{\"status\":0}"));
        AccountSession session(60000);
        // Gives the session its record without starting a sign-in, so the deletion is the one
        // request the web server sees.
        session.adopt(record(PlatformType::Yyg));
        QSignalSpy deleted(&session, &AccountSession::deleted);
        session.requestDeletion(QStringLiteral("TK-123"));
        QVERIFY(deleted.wait(10000));
        const QList<RecordedRequest> requests = m_web->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().target, QByteArray("/?act=delaccount"));
        QCOMPARE(requests.first().body, QByteArray("account=alice&type=2&token=TK-123"));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the network requests and the spies
// need. The moc file is included below because a class with Q_OBJECT is declared in this source
// file.
QTEST_GUILESS_MAIN(TestAccountSession)
#include "tst_accountsession.moc"
