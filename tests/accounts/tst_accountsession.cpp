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

#include <memory>

// The session of a sub-account without any widget: the program's core links
// no widget library, and neither does this test.
namespace {

const QByteArray kAvatarBytes = "avatar-picture-bytes";

ScriptedReply withCookie(ScriptedReply reply, const QByteArray &cookie)
{
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie + "; Path=/"));
    return reply;
}

SubAccount record(int type)
{
    return SubAccount::fromList(QStringLiteral("alice"), QStringLiteral("Pa&s=w+rd#Z9"), type, 55,
                                QStringLiteral("vendor-nick"), 66,
                                QStringLiteral("http://vendor/avatar.png"));
}

} // namespace

class TestAccountSession : public QObject
{
    Q_OBJECT

private:
    TestCertificateAuthority m_ca;
    std::unique_ptr<TestHttpServer> m_passport;
    std::unique_ptr<TestHttpServer> m_web;

    void routeNetease(const QString &nickname)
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
        profile += QStringLiteral("<img pro=\"avatar\" class=\"pic\" src=\"") + m_web->baseUrl() +
                   QStringLiteral("/img/a.png\">\n<script>var user = { cid : '9001', x : 1 "
                                  "};</script></body></html>");
        m_web->route("GET", "/user/index.do", ScriptedReply::ok(profile.toUtf8()));
        m_web->route("GET", "/img/a.png", ScriptedReply::ok(kAvatarBytes, "image/png"));
    }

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

    int passportLogins() const { return m_passport->requests().size(); }

private slots:
    void init()
    {
        TestSupport::startPlatformServers(m_ca, m_passport, m_web);
        HostRoles::applyTlsTrust();
    }

    void neteaseSignsIn()
    {
        routeNetease(QStringLiteral("网易甲"));
        AccountSession session(60000);
        QSignalSpy profile(&session, &AccountSession::profileRead);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.start(record(PlatformType::Netease));
        QVERIFY(avatar.wait(10000));
        QCOMPARE(profile.count(), 1);
        QCOMPARE(profile.first().at(0).toString(), QStringLiteral("网易甲"));
        QCOMPARE(profile.first().at(1).toString(), QStringLiteral("9001"));
        QCOMPARE(avatar.first().at(0).toByteArray(), kAvatarBytes);
        QCOMPARE(session.subAccount().uid, 9001);
        QCOMPARE(session.subAccount().vendorUid, 0);
        QVERIFY(session.isUpkeepRunning());
        // NetEase accounts are not logged in again by the upkeep.
        session.updateCookie();
        QTest::qWait(100);
        QCOMPARE(passportLogins(), 1);
    }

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
        routeNetease(QString());
        if (passportRefuses)
            m_passport->route("POST", "/logins.jsp",
                              ScriptedReply::ok("<html><head><title>x</title></head><body><div "
                                                "class=\"info\" id=\"eHint\">密码错误</div></body>"
                                                "</html>"));
        AccountSession session(60000);
        QSignalSpy failed(&session, &AccountSession::signInFailed);
        session.start(record(PlatformType::Netease));
        QVERIFY(failed.wait(10000));
        QCOMPARE(int(failed.first().at(0).value<AccountSession::Failure>()), failure);
        QVERIFY(!session.isUpkeepRunning());
    }

    // A Yyg account is logged in again on every upkeep tick, in the same store.
    void yygUpkeepLogsInAgain()
    {
        routeYyg();
        AccountSession session(40);
        QSignalSpy avatar(&session, &AccountSession::avatarLoaded);
        session.start(record(PlatformType::Yyg));
        QVERIFY(avatar.wait(10000));
        const CookieSource store = session.cookieStore();
        QVERIFY(TestSupport::waitFor([this] { return passportLogins() >= 4; }));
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
        QList<QPointer<QNetworkAccessManager>> seen{session.manager(), session.checkManager()};
        session.start(record(PlatformType::Yyg));
        for (int i = 0; i < 20; ++i) {
            QNetworkAccessManager *before = seen.at(seen.size() - 2);
            QVERIFY(TestSupport::waitFor([&] { return session.manager() != before; }, 10000));
            seen << session.manager() << session.checkManager();
            session.platformLogin();
        }
        QVERIFY(TestSupport::waitFor([&] { return session.manager() != seen.at(seen.size() - 2); },
                                     10000));
        QVERIFY(TestSupport::waitFor([&] { return session.retiredManagerCount() == 0; }, 10000));
        int alive = 0;
        for (const QPointer<QNetworkAccessManager> &manager : seen)
            alive += !manager.isNull();
        QCOMPARE(alive, 0);
        QCOMPARE(Net::retiredManagersWaiting(), 0);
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
        auto *session = new AccountSession(60000);
        QSignalSpy avatar(session, &AccountSession::avatarLoaded);
        session->start(record(PlatformType::Yyg));
        QVERIFY(avatar.wait(10000));
        CookieSource held = session->cookieStore();
        QVERIFY(!held->getCookies().isEmpty());
        delete session;
        QVERIFY(held->parent() == nullptr);
        QVERIFY(!held->getCookies().isEmpty());
        QPointer<const NetworkCookie> watch(held.data());
        held.reset();
        QVERIFY(watch.isNull());
    }

    void deletionAsksTheVendor()
    {
        m_web->route("POST", "/", ScriptedReply::json("{\"status\":0}"));
        AccountSession session(60000);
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

QTEST_GUILESS_MAIN(TestAccountSession)
#include "tst_accountsession.moc"
