#include "accounts/LoginSource.h"
#include "accounts/NetworkCookie.h"
#include "shell/core/HostRoles.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using ListItemProtocol::ReplyKind;
using StepKind = LoginStep::Kind;
Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(ReplyKind)
Q_DECLARE_METATYPE(StepKind)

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
        QTest::addColumn<ReplyKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<StepKind>("step");
        QTest::addColumn<QString>("next");     // prefix of the next request's URL
        QTest::addColumn<QString>("hint");     // or the detail of a signed-in step
        QTest::addColumn<QString>("nickname"); // of the profile, or null for none
        QTest::addColumn<int>("uid");

        const QByteArray refusal = "<html><title>t</title><div class=\"info\" id=\"eHint\">"
                                   "密码错误</div></html>";
        QTest::newRow("passport lets on")
            << Platform::Netease << ReplyKind::PassportLogin
            << QByteArray("<html><head><title>跳转提示</title></head><body>x</body></html>")
            << StepKind::Next << kNeteaseWeb + "/user/index.do" << QString() << QString() << 0;
        QTest::newRow("passport refuses")
            << Platform::Netease << ReplyKind::PassportLogin << refusal << StepKind::Refused
            << QString() << QStringLiteral("密码错误") << QString() << 0;
        QTest::newRow("profile complete")
            << Platform::Netease << ReplyKind::Profile
            << profilePage(QStringLiteral("小明"), QStringLiteral("12345")) << StepKind::SignedIn
            << QString() << QStringLiteral("12345") << QStringLiteral("小明") << 12345;
        QTest::newRow("profile without nickname: a picture code")
            << Platform::Netease << ReplyKind::Profile
            << profilePage(QString(), QStringLiteral("777")) << StepKind::Refused << QString()
            << QStringLiteral("登录失败，点击处理此问题") << QStringLiteral("") << 777;
        QTest::newRow("profile cut before the user id")
            << Platform::Netease << ReplyKind::Profile
            << profilePage(QStringLiteral("n"), QString()) << StepKind::Unreadable << QString()
            << QString() << QStringLiteral("n") << 0;
        QTest::newRow("netease ignores a yyg step")
            << Platform::Netease << ReplyKind::YygLogin << QByteArray("jsonp1({\"state\":0})")
            << StepKind::Ignored << QString() << QString() << QString() << 0;
        QTest::newRow("yyg login lets on")
            << Platform::Yyg << ReplyKind::YygLogin << QByteArray("jsonp1({\"state\":0})")
            << StepKind::Next << kYygApi + "/JPData?action=logininfo&fun=jsonp" << QString()
            << QString() << 0;
        QTest::newRow("yyg login refused")
            << Platform::Yyg << ReplyKind::YygLogin
            << QByteArray("jsonp1({\"num\":-2,\"state\":1})") << StepKind::Silent << QString()
            << QString() << QString() << 0;
        QTest::newRow("login info")
            << Platform::Yyg << ReplyKind::YygLoginInfo
            << QByteArray("jsonp9({\"username\":\"云友\",\"userID\":8801,"
                          "\"userPhoto\":\"p/1.jpg\",\"userWeb\":\"1234\"})")
            << StepKind::SignedIn << QString() << QStringLiteral("acct@yyg")
            << QStringLiteral("云友") << 8801;
        QTest::newRow("login info cut short")
            << Platform::Yyg << ReplyKind::YygLoginInfo << QByteArray("jsonp9({\"username\":\"云")
            << StepKind::Unreadable << QString() << QString() << QString() << 0;
        QTest::newRow("yyg ignores a passport step")
            << Platform::Yyg << ReplyKind::PassportLogin << QByteArray("<title>跳转提示</title>")
            << StepKind::Ignored << QString() << QString() << QString() << 0;
    }

    void read()
    {
        QFETCH(Platform, platform);
        QFETCH(ReplyKind, kind);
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
            LoginSource::of(Platform::Yyg)->read(ReplyKind::YygLoginInfo, reply, QString(), &store);
        QVERIFY(read.profile);
        QCOMPARE(read.profile->userWeb, std::optional<int>(55));
        QCOMPARE(read.profile->avatarUrl, kFaces + "/UserFace/160/x.jpg");
        const LoginStep netease =
            LoginSource::of(Platform::Netease)
                ->read(ReplyKind::Profile, {profilePage("n", "5"), {}, {}, 0}, QString(), &store);
        QVERIFY(netease.profile);
        QCOMPARE(netease.profile->userWeb, std::nullopt); // the page has none: the record keeps its
    }

    void onlyTheYygInfoRequestReinstallsTheStore()
    {
        NetworkCookie store;
        LoginReply passport;
        passport.body = "<html><head><title>跳转提示</title></head><body>x</body></html>";
        QVERIFY(!LoginSource::of(Platform::Netease)
                     ->read(ReplyKind::PassportLogin, passport, QString(), &store)
                     .nextOnStore);
        LoginReply yyg;
        yyg.body = "jsonp1({\"state\":0})";
        const LoginStep step =
            LoginSource::of(Platform::Yyg)->read(ReplyKind::YygLogin, yyg, QString(), &store);
        QVERIFY(step.nextOnStore);
        QCOMPARE(step.next.forLog, step.next.request.url().toString());
    }
};

QTEST_GUILESS_MAIN(TestLoginSource)
#include "tst_loginsource.moc"
