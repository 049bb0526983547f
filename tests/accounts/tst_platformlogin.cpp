#include "accounts/ListItemProtocol.h"
#include "accounts/PlatformLogin.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "accounts/login/YygLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/RandomCache.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using ListItemProtocol::ReplyKind;
// Lets the enum be used as a column type by addColumn() and QFETCH. The macro has to stand outside
// any namespace and before that first use.
Q_DECLARE_METATYPE(ReplyKind)

namespace {

// Each address has a port of its own, so a builder that asks for the wrong role fails the
// comparison. Nothing has to listen on these ports.
const QString kNeteaseWeb = QStringLiteral("http://127.0.0.1:41001");
const QString kPassport = QStringLiteral("https://127.0.0.1:41002");
const QString kYygPassport = QStringLiteral("https://127.0.0.1:41003");
const QString kYygApi = QStringLiteral("http://127.0.0.1:41004");
const QString kYygWeb = QStringLiteral("http://127.0.0.1:41005");
const QString kFaces = QStringLiteral("http://127.0.0.1:41006");
const QString kVendor = QStringLiteral("http://127.0.0.1:41007");

// What follows the password in the NetEase login body. It ends in an open "t=", to which the stamp
// is appended. The url field repeats the NetEase web address with a slash added, so the two have
// to be changed together. The field token occurs twice, the second time empty, and both are part
// of the expected text.
const QByteArray kFixedTail = "&token=3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657&product=mail163"
                              "&url=http://127.0.0.1:41001/&savelogin=0&isNTES=false"
                              "&thirdPartyUrl=[object+Object]&token=&t=";

} // namespace

class TestPlatformLogin : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so no row depends on a hosts file left by another.
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        TestSupport::writeHostsIni({{HostRole::NeteaseWeb, kNeteaseWeb},
                                    {HostRole::NeteasePassport, kPassport},
                                    {HostRole::YygPassport, kYygPassport},
                                    {HostRole::YygApi, kYygApi},
                                    {HostRole::YygWeb, kYygWeb},
                                    {HostRole::YygFaceImage, kFaces},
                                    {HostRole::VendorUserApi, kVendor}});
    }

    // Has no test of its own name. Qt Test does not run a _data function by itself, so this one
    // works through the two tests that call it.
    void typedValues_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("encodedAccount");
        QTest::addColumn<QByteArray>("encodedPassword");

        QTest::newRow("plain") << "alice"
                               << "secret" << QByteArray("alice") << QByteArray("secret");
        // These characters separate fields or end a query. Sent as typed, the password p&w=d+x#y
        // would stop at "p" and the rest would be read as further fields.
        QTest::newRow("form characters")
            << "a&b=c"
            << "p&w=d+x#y" << QByteArray("a%26b%3Dc") << QByteArray("p%26w%3Dd%2Bx%23y");
        // A space becomes %20 and not +, while - . _ ~ stay as they are.
        QTest::newRow("mail, space and unreserved")
            << "bob@mail.com"
            << "a b-c.d_e~f" << QByteArray("bob%40mail.com") << QByteArray("a%20b-c.d_e~f");
        // The text is turned into UTF-8 first and then each byte is escaped: three bytes per
        // Chinese character here, so two characters give six escapes. The digit 1 stays plain.
        QTest::newRow("chinese") << QStringLiteral("小号") << QStringLiteral("密码1")
                                 << QByteArray("%E5%B0%8F%E5%8F%B7")
                                 << QByteArray("%E5%AF%86%E7%A0%811");
        // An empty value still leaves its field in the text, with nothing after the equals sign.
        QTest::newRow("empty") << ""
                               << "" << QByteArray() << QByteArray();
    }

    void neteaseLoginBody_data() { typedValues_data(); }
    void neteaseLoginBody()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QByteArray, encodedAccount);
        QFETCH(QByteArray, encodedPassword);

        QCOMPARE(NeteaseLogin::loginBody(account, password, 1461234567),
                 "username=" + encodedAccount + "&password=" + encodedPassword + kFixedTail +
                     "1461234567");
        const QString logged = NeteaseLogin::loginBodyForLog(account, 1461234567);
        QCOMPARE(logged.toUtf8(),
                 "username=" + encodedAccount + "&password=***" + kFixedTail + "1461234567");
    }

    void yygLoginUrl_data() { typedValues_data(); }
    void yygLoginUrl()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QByteArray, encodedAccount);
        QFETCH(QByteArray, encodedPassword);

        QCOMPARE(YygLogin::loginUrl(account, password, 1700000000),
                 kYygPassport + QStringLiteral("/JPData?action=userlogin&name=") +
                     QString::fromUtf8(encodedAccount) + QStringLiteral("&pwd=") +
                     QString::fromUtf8(encodedPassword) +
                     QStringLiteral("&fun=jsonp1699999991&_=1700000000"));
        QVERIFY(!YygLogin::loginUrlForLog(account, 1700000000)
                     .contains(QStringLiteral("pwd=") + QString::fromUtf8(encodedPassword) +
                               QLatin1Char('&')) ||
                password.isEmpty());
    }

    void stamps()
    {
        for (int i = 0; i < 50; ++i) {
            // The number is random, so one draw would prove little. The upper bound is exclusive:
            // values run from 1460000000 to 1469999998.
            const qint64 seeded = RandomCache::seededNumber();
            // Prints the number on failure, since a random value could not be found again
            // afterwards.
            QVERIFY2(seeded >= 1460000000 && seeded < 1460000000 + 9999999,
                     qPrintable(QString::number(seeded)));
            QVERIFY(PlatformLogin::unseededStamp() >= 0);
        }
    }

    void requests()
    {
        const QNetworkRequest passport = NeteaseLogin::loginRequest();
        QCOMPARE(passport.url().toString(), kPassport + QStringLiteral("/logins.jsp"));
        QCOMPARE(passport.rawHeaderList().mid(0, 2), (QList<QByteArray>{"Referer", "Host"}));
        QCOMPARE(passport.rawHeader("Referer"), QByteArray("http://127.0.0.1:41001/"));
        QCOMPARE(passport.rawHeader("Host"), QByteArray("127.0.0.1:41002"));
        QCOMPARE(passport.header(QNetworkRequest::UserAgentHeader).toByteArray(),
                 Http::kDesktopUserAgent);
        QCOMPARE(passport.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QByteArray("application/x-www-form-urlencoded"));

        const QNetworkRequest profile = NeteaseLogin::profileRequest();
        QCOMPARE(profile.url().toString(), kNeteaseWeb + QStringLiteral("/user/index.do"));
        QVERIFY(!profile.hasRawHeader("Referer"));
        QCOMPARE(profile.header(QNetworkRequest::UserAgentHeader).toByteArray(),
                 Http::kDesktopUserAgent);

        const QNetworkRequest login = YygLogin::loginRequest("u", "p", 1700000000);
        QCOMPARE(login.rawHeader("Referer"),
                 QByteArray("https://127.0.0.1:41003/login.html?forward=rego"));
        QCOMPARE(login.rawHeader("Host"), QByteArray("127.0.0.1:41003"));
        QCOMPARE(login.header(QNetworkRequest::UserAgentHeader).toByteArray(), Http::kYygUserAgent);

        const QNetworkRequest info = YygLogin::loginInfoRequest(1700000000);
        QCOMPARE(info.url().toString(),
                 kYygApi +
                     QStringLiteral("/JPData?action=logininfo&fun=jsonp1699999991&_=1700000000"));
        QCOMPARE(info.rawHeader("Referer"), QByteArray("http://127.0.0.1:41005/"));
        QCOMPARE(info.rawHeader("Host"), QByteArray("127.0.0.1:41004"));
        QVERIFY(info.header(QNetworkRequest::ContentTypeHeader).isNull());

        QCOMPARE(YygLogin::avatarUrl(QStringLiteral("20160101/abc.jpg")),
                 kFaces + QStringLiteral("/UserFace/160/20160101/abc.jpg"));
    }

    // `matched` is a result apart from the title, so a page that was not recognised can be told
    // from one with an empty title.
    void passportTitle_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QString>("title");

        QTest::newRow("success")
            << QStringLiteral("<html><head><title>跳转提示</title></head><body>x</body></html>")
            << true << QStringLiteral("跳转提示");
        // A refusal page matches as well. The reader just returns the title, and it is up to the
        // caller to judge what it means. The line breaks around the title show that the page need
        // not be on one line.
        QTest::newRow("refusal page")
            << QStringLiteral("<html>\n<title>网易通行证</title>\n<div>x</div></html>") << true
            << QStringLiteral("网易通行证");
        // The pattern wants page text after the title: without it nothing matches.
        QTest::newRow("title at the very end")
            << QStringLiteral("<p><title>T</title>") << false << QString();
        QTest::newRow("no title") << QStringLiteral("<html>nothing</html>") << false << QString();
    }

    void passportTitle()
    {
        QFETCH(QString, page);
        QFETCH(bool, matched);
        QFETCH(QString, title);
        const NeteaseLogin::PassportTitle read = NeteaseLogin::readPassportTitle(page);
        QCOMPARE(read.matched, matched);
        QCOMPARE(read.title, title);
    }

    // Two readers look for the same hint and differ at the edges. The list item's reader accepts
    // an empty hint and one at the very end of the page; the dialog's reader needs at least one
    // character of hint and some page text after it.
    void passportHints_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("itemHint");
        QTest::addColumn<QString>("dialogHint");

        const QString head =
            QStringLiteral("<html><title>t</title><div class=\"info\" id=\"eHint\">");
        QTest::newRow("hint") << head + QStringLiteral("帐号或密码错误</div><p>more</p></html>")
                              << QStringLiteral("帐号或密码错误")
                              << QStringLiteral("帐号或密码错误");
        // The dialog's reader must take at least one character, so it passes over the first
        // closing div and stops at the second, returning the "</div><p>x</p>" between them.
        QTest::newRow("empty hint") << head + QStringLiteral("</div><p>x</p></div></html>")
                                    << QString() << QStringLiteral("</div><p>x</p>");
        // The page ends with the closing div, so the dialog's reader has no text after it and
        // finds nothing, while the other reader returns "E".
        QTest::newRow("hint at the end")
            << head + QStringLiteral("E</div>") << QStringLiteral("E") << QString();
        QTest::newRow("no hint") << QStringLiteral("<html><title>t</title></html>") << QString()
                                 << QString();
    }

    void passportHints()
    {
        QFETCH(QString, page);
        QFETCH(QString, itemHint);
        QFETCH(QString, dialogHint);
        QCOMPARE(NeteaseLogin::listItemPassportHint(page), itemHint);
        QCOMPARE(NeteaseLogin::addDialogPassportHint(page), dialogHint);
    }

    void profile_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("uid");

        // Builds a profile page around a nickname and a user id. The test is isNull() and not
        // isEmpty(): a null nickname leaves the span out, an empty one would still write an empty
        // span. The second span makes sure that reading stops at the first closing tag.
        const auto page = [](const QString &nick, const QString &cid) {
            QString text = QStringLiteral("<html><body>\n");
            if (!nick.isNull())
                text += QStringLiteral("<span class=\"txt\" pro=\"nickname\">") + nick +
                        QStringLiteral("</span><span>other</span>\n");
            text += QStringLiteral("<img pro=\"avatar\" class=\"pic\" src=\"http://img/a.png\">\n"
                                   "<script>var user = { cid : '") +
                    cid + QStringLiteral("', name : 'x' };</script></body></html>");
            return text;
        };
        QTest::newRow("full") << page(QStringLiteral("小明"), QStringLiteral("12345"))
                              << QStringLiteral("小明") << QStringLiteral("http://img/a.png")
                              << QStringLiteral("12345") << 12345;
        // The fields are found independently: a missing nickname leaves the avatar and the id
        // readable.
        QTest::newRow("no nickname")
            << page(QString(), QStringLiteral("777")) << QString()
            << QStringLiteral("http://img/a.png") << QStringLiteral("777") << 777;
        // The id is kept as text, but as a number it is 0: the digits in "u-42" are not picked
        // out.
        QTest::newRow("user id not a number")
            << page(QStringLiteral("n"), QStringLiteral("u-42")) << QStringLiteral("n")
            << QStringLiteral("http://img/a.png") << QStringLiteral("u-42") << 0;
        // A page without any of the fields is no error; it gives empty texts and 0.
        QTest::newRow("login page instead") << QStringLiteral("<html>please log in</html>")
                                            << QString() << QString() << QString() << 0;
    }

    void profile()
    {
        QFETCH(QString, page);
        QFETCH(QString, nickname);
        QFETCH(QString, avatar);
        QFETCH(QString, userId);
        QFETCH(int, uid);
        const NeteaseLogin::Profile read = NeteaseLogin::readProfile(page);
        QCOMPARE(read.nickname, nickname);
        QCOMPARE(read.avatar, avatar);
        QCOMPARE(read.userId, userId);
        QCOMPARE(PlatformLogin::decimalOrZero(read.userId), uid);
    }

    // The state text is what stands between the state's name and the closing "})" of the whole
    // reply, so a plain number comes out when state is the last field.
    void yygState_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<int>("state");

        QTest::newRow("state last")
            << QStringLiteral("jsonp1({\"num\":-2,\"state\":1})") << QStringLiteral("1") << 1;
        QTest::newRow("state zero")
            << QStringLiteral("jsonp1({\"state\":0})") << QStringLiteral("0") << 0;
        // Reading runs on to the end of the object and returns 1,"num":-2 as the text. That is not
        // a number, so the state counts as 0 although the field says 1.
        QTest::newRow("state first reads past it")
            << QStringLiteral("jsonp1({\"state\":1,\"num\":-2})") << QStringLiteral("1,\"num\":-2")
            << 0;
        // The closing brace is missing, so the end of the text is not found and the result is
        // empty.
        QTest::newRow("ends in a parenthesis")
            << QStringLiteral("jsonp1({\"state\":1,\"num\":-2)") << QString() << 0;
        QTest::newRow("no state") << QStringLiteral("jsonp1({\"ok\":true})") << QString() << 0;
        QTest::newRow("empty") << QString() << QString() << 0;
    }

    void yygState()
    {
        QFETCH(QString, body);
        QFETCH(QString, stateText);
        QFETCH(int, state);
        QCOMPARE(YygLogin::loginStateText(body), stateText);
        QCOMPARE(PlatformLogin::decimalOrZero(YygLogin::loginStateText(body)), state);
    }

    // Either the whole reply is parsed or all fields stay empty and the id is 0.
    void yygLoginInfo_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("username");
        QTest::addColumn<int>("userId");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("userWeb");

        QTest::newRow("numbers") << QByteArray("jsonp9({\"username\":\"云友\",\"userID\":8801,"
                                               "\"userPhoto\":\"p/1.jpg\",\"userWeb\":\"1234\"})")
                                 << true << QStringLiteral("云友") << 8801
                                 << QStringLiteral("p/1.jpg") << QStringLiteral("1234");
        // The two ids swap their JSON types compared with the row above. Either form is accepted:
        // userID ends up as a number and userWeb as text.
        QTest::newRow("ids as text")
            << QByteArray("jsonp9({\"username\":\"u\",\"userID\":\"77\",\"userPhoto\":\"x.jpg\","
                          "\"userWeb\":55})")
            << true << QStringLiteral("u") << 77 << QStringLiteral("x.jpg") << QStringLiteral("55");
        QTest::newRow("not json") << QByteArray("jsonp9(not json)") << false << QString() << 0
                                  << QString() << QString();
        // Valid JSON alone is not enough; without the callback around it the reply counts as not
        // parsed.
        QTest::newRow("no wrapper") << QByteArray("{\"username\":\"u\"}") << false << QString() << 0
                                    << QString() << QString();
    }

    void yygLoginInfo()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(QString, username);
        QFETCH(int, userId);
        QFETCH(QString, photo);
        QFETCH(QString, userWeb);
        const YygLogin::LoginInfo info = YygLogin::readLoginInfo(body);
        QCOMPARE(info.parsed, parsed);
        QCOMPARE(info.username, username);
        QCOMPARE(info.userId, userId);
        QCOMPARE(info.userPhoto, photo);
        QCOMPARE(info.userWeb, userWeb);
    }

    void deleteAccountBody_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain") << "alice" << 1 << "tok123"
                               << QByteArray("account=alice&type=1&token=tok123");
        // The account and the token are both encoded. In the token the slash is escaped too, so
        // t+k/= becomes t%2Bk%2F%3D.
        QTest::newRow("encoded") << "a&b=c" << 2 << "t+k/="
                                 << QByteArray("account=a%26b%3Dc&type=2&token=t%2Bk%2F%3D");
    }

    void deleteAccountBody()
    {
        QFETCH(QString, account);
        QFETCH(int, type);
        QFETCH(QString, token);
        QFETCH(QByteArray, body);
        QCOMPARE(ListItemProtocol::deleteAccountBody(account, type, token), body);
        // As with the login body, the version for the log is not given the secret and writes ***
        // at its end.
        const QString logged = ListItemProtocol::deleteAccountBodyForLog(account, type);
        QVERIFY(!logged.contains(Http::encodeTyped(token)));
        QVERIFY(logged.endsWith(QStringLiteral("&token=***")));
        QCOMPARE(ListItemProtocol::deleteAccountUrl(),
                 kVendor + QStringLiteral("/?act=delaccount"));
    }

    void route_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("avatarUrl");
        QTest::addColumn<ReplyKind>("kind");

        QTest::newRow("passport") << kPassport + "/logins.jsp" << QString() << ReplyKind::FirstStep;
        QTest::newRow("profile") << kNeteaseWeb + "/user/index.do" << QString()
                                 << ReplyKind::Profile;
        QTest::newRow("avatar") << kNeteaseWeb + "/img/a.png" << kNeteaseWeb + "/img/a.png"
                                << ReplyKind::Avatar;
        QTest::newRow("profile before avatar")
            << kNeteaseWeb + "/user/index.do?x=1" << kNeteaseWeb + "/user/index.do"
            << ReplyKind::Profile;
        QTest::newRow("avatar before yyg login") << kYygPassport + "/JPData?action=userlogin&x"
                                                 << kYygPassport + "/JPData" << ReplyKind::Avatar;
        QTest::newRow("yyg login") << kYygPassport + "/JPData?action=userlogin&name=a" << QString()
                                   << ReplyKind::FirstStep;
        QTest::newRow("login info") << kYygApi + "/JPData?action=logininfo&fun=jsonp1&_=10"
                                    << kFaces + "/UserFace/160/a.jpg" << ReplyKind::Profile;
        QTest::newRow("delete") << kVendor + "/?act=delaccount" << QString()
                                << ReplyKind::DeleteAccount;
        QTest::newRow("empty avatar matches nothing")
            << kFaces + "/x" << QString() << ReplyKind::Other;
        QTest::newRow("prefix is case-sensitive")
            << kPassport + "/LOGINS.jsp" << QString() << ReplyKind::Other;
    }

    void route()
    {
        QFETCH(QString, url);
        QFETCH(QString, avatarUrl);
        QFETCH(ReplyKind, kind);
        QCOMPARE(ListItemProtocol::route(url, avatarUrl), kind);
    }
};

QTEST_GUILESS_MAIN(TestPlatformLogin)
#include "tst_platformlogin.moc"
