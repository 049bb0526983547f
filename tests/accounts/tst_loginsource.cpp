#include "accounts/ListItemProtocol.h"
#include "accounts/LoginSource.h"
#include "accounts/NetworkCookie.h"
#include "shell/core/HostRoles.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using StepKind = LoginStep::Kind;
Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(SignInStep)
Q_DECLARE_METATYPE(StepKind)
Q_DECLARE_METATYPE(ListItemProtocol::ReplyKind)

namespace {

const QString kNeteaseWeb = QStringLiteral("http://127.0.0.1:41001");
const QString kYygApi = QStringLiteral("http://127.0.0.1:41004");
const QString kFaces = QStringLiteral("http://127.0.0.1:41006");

QByteArray profilePage(const QString &nick, const QString &cid)
{
    QString text = QStringLiteral("<html><body>\n");
    if (!nick.isNull())
        text += QStringLiteral("<span class=\"txt\" pro=\"nickname\">") + nick +
                QStringLiteral("</span><span>other</span>\n");
    text += QStringLiteral("<img pro=\"avatar\" class=\"pic\" src=\"http://img/a.png\">\n");
    if (!cid.isNull())
        text += QStringLiteral("<script>var user = { cid : '") + cid +
                QStringLiteral("', name : 'x' };</script>");
    return (text + QStringLiteral("</body></html>")).toUtf8();
}

} // namespace

// Each step's reply read into what the row does with it, for both platforms.
class TestLoginSource : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        TestSupport::writeHostsIni({{HostRole::NeteaseWeb, kNeteaseWeb},
                                    {HostRole::YygApi, kYygApi},
                                    {HostRole::YygFaceImage, kFaces}});
    }

    void read_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<SignInStep>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<StepKind>("step");
        QTest::addColumn<QString>("next");     // prefix of the next request's URL
        QTest::addColumn<QString>("hint");     // or the detail of a signed-in step
        QTest::addColumn<QString>("nickname"); // of the profile, or null for none
        QTest::addColumn<int>("uid");

        const QByteArray refusal = "<html><title>t</title><div class=\"info\" id=\"eHint\">"
                                   "密码错误</div></html>";
        QTest::newRow("passport lets on")
            << Platform::Netease << SignInStep::First
            << QByteArray("<html><head><title>跳转提示</title></head><body>x</body></html>")
            << StepKind::Next << kNeteaseWeb + "/user/index.do" << QString() << QString() << 0;
        QTest::newRow("passport refuses")
            << Platform::Netease << SignInStep::First << refusal << StepKind::Refused << QString()
            << QStringLiteral("密码错误") << QString() << 0;
        QTest::newRow("profile complete")
            << Platform::Netease << SignInStep::Profile
            << profilePage(QStringLiteral("小明"), QStringLiteral("12345")) << StepKind::SignedIn
            << QString() << QStringLiteral("12345") << QStringLiteral("小明") << 12345;
        QTest::newRow("profile without nickname: a picture code")
            << Platform::Netease << SignInStep::Profile
            << profilePage(QString(), QStringLiteral("777")) << StepKind::Refused << QString()
            << QStringLiteral("登录失败，点击处理此问题") << QStringLiteral("") << 777;
        QTest::newRow("profile cut before the user id")
            << Platform::Netease << SignInStep::Profile
            << profilePage(QStringLiteral("n"), QString()) << StepKind::Unreadable << QString()
            << QString() << QStringLiteral("n") << 0;
        QTest::newRow("netease reads no other step")
            << Platform::Netease << SignInStep::Other << QByteArray("jsonp1({\"state\":0})")
            << StepKind::Ignored << QString() << QString() << QString() << 0;
        QTest::newRow("yyg login lets on")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"state\":0})")
            << StepKind::Next << kYygApi + "/JPData?action=logininfo&fun=jsonp" << QString()
            << QString() << 0;
        QTest::newRow("yyg login refused")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"num\":-2,\"state\":1})")
            << StepKind::Silent << QString() << QString() << QString() << 0;
        QTest::newRow("login info")
            << Platform::Yyg << SignInStep::Profile
            << QByteArray("jsonp9({\"username\":\"云友\",\"userID\":8801,"
                          "\"userPhoto\":\"p/1.jpg\",\"userWeb\":\"1234\"})")
            << StepKind::SignedIn << QString() << QStringLiteral("acct@yyg")
            << QStringLiteral("云友") << 8801;
        QTest::newRow("login info cut short")
            << Platform::Yyg << SignInStep::Profile << QByteArray("jsonp9({\"username\":\"云")
            << StepKind::Unreadable << QString() << QString() << QString() << 0;
        QTest::newRow("yyg reads no other step")
            << Platform::Yyg << SignInStep::Other << QByteArray("<title>跳转提示</title>")
            << StepKind::Ignored << QString() << QString() << QString() << 0;
    }

    void read()
    {
        QFETCH(Platform, platform);
        QFETCH(SignInStep, kind);
        QFETCH(QByteArray, body);
        QFETCH(StepKind, step);
        QFETCH(QString, next);
        QFETCH(QString, hint);
        QFETCH(QString, nickname);
        QFETCH(int, uid);

        NetworkCookie store;
        LoginReply reply;
        reply.body = body;
        const LoginStep read =
            LoginSource::of(platform)->read(kind, reply, QStringLiteral("acct@yyg"), &store);
        QCOMPARE(read.kind, step);
        const QString sent = read.next.request.url().toString();
        QVERIFY2(next.isEmpty() ? sent.isEmpty() : sent.startsWith(next), qPrintable(sent));
        QCOMPARE(read.kind == StepKind::SignedIn ? read.detail : read.hint, hint);
        QCOMPARE(read.profile.has_value(), !nickname.isNull());
        if (read.profile) {
            QCOMPARE(read.profile->nickname, nickname);
            QCOMPARE(read.profile->uid, uid);
        }
    }

    void yygInfoNamesItsUserWebAndFace()
    {
        NetworkCookie store;
        LoginReply reply;
        reply.body = "jsonp9({\"username\":\"u\",\"userID\":\"77\",\"userPhoto\":\"x.jpg\","
                     "\"userWeb\":55})";
        const LoginStep read =
            LoginSource::of(Platform::Yyg)->read(SignInStep::Profile, reply, QString(), &store);
        QVERIFY(read.profile);
        QCOMPARE(read.profile->userWeb, std::optional<int>(55));
        QCOMPARE(read.profile->avatarUrl, kFaces + "/UserFace/160/x.jpg");
        const LoginStep netease =
            LoginSource::of(Platform::Netease)
                ->read(SignInStep::Profile, {profilePage("n", "5"), {}, {}, 0}, QString(), &store);
        QVERIFY(netease.profile);
        QCOMPARE(netease.profile->userWeb, std::nullopt); // the page has none: the record keeps its
    }

    void onlyTheYygInfoRequestReinstallsTheStore()
    {
        NetworkCookie store;
        LoginReply passport;
        passport.body = "<html><head><title>跳转提示</title></head><body>x</body></html>";
        QVERIFY(!LoginSource::of(Platform::Netease)
                     ->read(SignInStep::First, passport, QString(), &store)
                     .nextOnStore);
        LoginReply yyg;
        yyg.body = "jsonp1({\"state\":0})";
        const LoginStep step =
            LoginSource::of(Platform::Yyg)->read(SignInStep::First, yyg, QString(), &store);
        QVERIFY(step.nextOnStore);
        QCOMPARE(step.next.forLog, step.next.request.url().toString());
    }
    // A platform's rows route its own steps and nothing of another platform's: a row
    // never reads another platform's reply.
    void routes_data()
    {
        using Kind = ListItemProtocol::ReplyKind;
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Kind>("kind");
        const QString passport = HostRoles::url(HostRole::NeteasePassport, "/logins.jsp");
        const QString profile = HostRoles::url(HostRole::NeteaseWeb, "/user/index.do?x=1");
        const QString login =
            HostRoles::url(HostRole::YygPassport, "/JPData?action=userlogin&name=a");
        const QString info =
            HostRoles::url(HostRole::YygApi, "/JPData?action=logininfo&fun=jsonp1&_=10");
        QTest::newRow("netease passport") << Platform::Netease << passport << Kind::FirstStep;
        QTest::newRow("netease profile") << Platform::Netease << profile << Kind::Profile;
        QTest::newRow("netease: yyg login") << Platform::Netease << login << Kind::Other;
        QTest::newRow("netease: login info") << Platform::Netease << info << Kind::Other;
        QTest::newRow("yyg login") << Platform::Yyg << login << Kind::FirstStep;
        QTest::newRow("yyg login info") << Platform::Yyg << info << Kind::Profile;
        QTest::newRow("yyg: passport") << Platform::Yyg << passport << Kind::Other;
        QTest::newRow("yyg: profile page") << Platform::Yyg << profile << Kind::Other;
        const QString vendor = ListItemProtocol::deleteAccountUrl();
        QTest::newRow("netease delete") << Platform::Netease << vendor << Kind::DeleteAccount;
        QTest::newRow("yyg delete") << Platform::Yyg << vendor << Kind::DeleteAccount;
    }

    void routes()
    {
        QFETCH(Platform, platform);
        QFETCH(QString, url);
        QFETCH(ListItemProtocol::ReplyKind, kind);
        QCOMPARE(ListItemProtocol::route(LoginSource::of(platform)->routes(), url, QString()),
                 kind);
    }

    // Every platform routes both steps of its sign-in, each row to its own step (no
    // earlier row of the platform shadows it).
    void everyPlatformRoutesBothSteps()
    {
        for (Platform platform : allPlatforms()) {
            const SignInRoutes rows = LoginSource::of(platform)->routes();
            QSet<int> steps;
            for (const auto &row : rows.beforeAvatar + rows.afterAvatar) {
                const QString url = HostRoles::url(row.role, row.prefix) + QStringLiteral("&x=1");
                const ListItemProtocol::ReplyKind kind =
                    row.kind == SignInStep::First ? ListItemProtocol::ReplyKind::FirstStep
                                                  : ListItemProtocol::ReplyKind::Profile;
                QCOMPARE(ListItemProtocol::route(rows, url, QString()), kind);
                const std::optional<LoginSource::RoutedStep> any = LoginSource::routeAny(url);
                QVERIFY(any);
                QCOMPARE(any->platform, platform);
                QCOMPARE(any->step, row.kind);
                steps.insert(int(row.kind));
            }
            QCOMPARE(steps, (QSet<int>{int(SignInStep::First), int(SignInStep::Profile)}));
        }
    }

    // The add dialog reads some replies otherwise than the row: what it tells the user,
    // whether it takes input again, and what it registers with the vendor.
    void addDialogReads_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<SignInStep>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<StepKind>("step");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QStringList>("registered"); // avatar, nickname, uid, userweb

        const QString netease = QStringLiteral("登录小号失败，请登录夺宝官网查看");
        const QString yyg = QStringLiteral("登录小号失败，请登录云购官网查看");
        QTest::newRow("passport lets on")
            << Platform::Netease << SignInStep::First
            << QByteArray("<html><head><title>跳转提示</title></head><body>x</body></html>")
            << StepKind::Next << QString() << false << QStringList();
        QTest::newRow("passport hint with page after it")
            << Platform::Netease << SignInStep::First
            << QByteArray("<html><title>t</title><div class=\"info\" id=\"eHint\">"
                          "密码错误</div></html>")
            << StepKind::Refused << QStringLiteral("密码错误") << false << QStringList();
        QTest::newRow("passport hint at the page's end")
            << Platform::Netease << SignInStep::First
            << QByteArray("<html><title>t</title><div class=\"info\" id=\"eHint\">x</div>")
            << StepKind::Refused << netease << false << QStringList();
        QTest::newRow("profile without nickname registers")
            << Platform::Netease << SignInStep::Profile
            << profilePage(QString(), QStringLiteral("777")) << StepKind::SignedIn << QString()
            << false << QStringList{"http://img/a.png", "", "777", "777"};
        QTest::newRow("profile without user id")
            << Platform::Netease << SignInStep::Profile
            << profilePage(QStringLiteral("n"), QString()) << StepKind::Unreadable << netease
            << false << QStringList();
        QTest::newRow("yyg login lets on")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"state\":0})")
            << StepKind::Next << QString() << true << QStringList();
        QTest::newRow("yyg login not json")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"state\":")
            << StepKind::Next << QString() << true << QStringList();
        QTest::newRow("yyg wrong password")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"num\":-2,\"state\":1})")
            << StepKind::Refused << QStringLiteral("用户名或密码错误") << false << QStringList();
        QTest::newRow("yyg refused")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"num\":3,\"state\":1})")
            << StepKind::Refused << yyg << false << QStringList();
        QTest::newRow("yyg other state")
            << Platform::Yyg << SignInStep::First << QByteArray("jsonp1({\"state\":2})")
            << StepKind::Silent << QString() << false << QStringList();
        QTest::newRow("login info")
            << Platform::Yyg << SignInStep::Profile
            << QByteArray("jsonp9({\"username\":\"云友\",\"userID\":8801,"
                          "\"userPhoto\":\"p/1.jpg\",\"userWeb\":\"1234\"})")
            << StepKind::SignedIn << QString() << true
            << QStringList{"p/1.jpg", "云友", "8801", "1234"};
        QTest::newRow("login info cut short")
            << Platform::Yyg << SignInStep::Profile << QByteArray("jsonp9({\"username\":\"云")
            << StepKind::Unreadable << yyg << false << QStringList();
    }

    void addDialogReads()
    {
        QFETCH(Platform, platform);
        QFETCH(SignInStep, kind);
        QFETCH(QByteArray, body);
        QFETCH(StepKind, step);
        QFETCH(QString, hint);
        QFETCH(bool, settled);
        QFETCH(QStringList, registered);

        NetworkCookie store;
        LoginReply reply;
        reply.body = body;
        const LoginStep read = LoginSource::of(platform)->read(
            kind, reply, QStringLiteral("acct@yyg"), &store, LoginSource::Reader::AddDialog);
        QCOMPARE(read.kind, step);
        QCOMPARE(read.kind == StepKind::SignedIn ? QString() : read.hint, hint);
        QCOMPARE(read.settled, settled);
        if (read.kind == StepKind::SignedIn) {
            QVERIFY(read.profile);
            QCOMPARE((QStringList{read.profile->avatar, read.profile->nickname,
                                  read.profile->uidText, read.profile->userWebText}),
                     registered);
        }
    }
};

QTEST_GUILESS_MAIN(TestLoginSource)
#include "tst_loginsource.moc"
