#include "accounts/SubAccount.h"
#include "accounts/add/AddAccountProtocol.h"
#include "accounts/challenge/ChallengeProtocol.h"
#include "accounts/login/YygLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogMask.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using YygLoginOutcome = YygLogin::LoginOutcome;
using ChallengeProtocol::ReplyKind;

// QtTest stores table cells by metatype, so an enum used as a column has to be known to Qt's type
// system. Two different enums are called ReplyKind: the unqualified name means the one from
// ChallengeProtocol, and the one from AddAccountProtocol has to be spelled out.
Q_DECLARE_METATYPE(YygLoginOutcome)
Q_DECLARE_METATYPE(ReplyKind)
Q_DECLARE_METATYPE(AddAccountProtocol::ReplyKind)

// The add dialog's and the challenge's GUI-free reading and building.
class TestAddAccountProtocol : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once, before the other slots. Each role gets a host of its own, so a reply
    // matched against the wrong role shows up as a wrong kind instead of passing by accident.
    void initTestCase()
    {
        TestSupport::cleanWorkingDirectory();
        TestSupport::writeHostsIni(
            {{HostRole::NeteasePassport, QStringLiteral("https://pp.test")},
             {HostRole::NeteaseWeb, QStringLiteral("http://web.test")},
             {HostRole::YygPassport, QStringLiteral("https://yp.test")},
             {HostRole::YygApi, QStringLiteral("http://api.test")},
             {HostRole::VendorUserApi, QStringLiteral("http://v.test:60080")}});
    }

    // The state is weighed before num. State 0 goes on to the login info, state 1 lets num choose
    // between a wrong password (-1 or -2) and a plain refusal (3), and state 2 stays silent.
    void yygLoginAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<YygLoginOutcome>("outcome");
        QTest::newRow("state 0") << QByteArray("jsonp1({\"state\":0,\"num\":0})") << true
                                 << YygLoginOutcome::AskLoginInfo;
        QTest::newRow("num -1") << QByteArray("jsonp1({\"state\":1,\"num\":-1})") << true
                                << YygLoginOutcome::WrongPassword;
        QTest::newRow("num -2") << QByteArray("jsonp1({\"state\":1,\"num\":-2})") << true
                                << YygLoginOutcome::WrongPassword;
        QTest::newRow("num 3") << QByteArray("jsonp1({\"state\":1,\"num\":3})") << true
                               << YygLoginOutcome::Refused;
        // num is -1 here as in a wrong-password row, yet the outcome differs: the state outweighs
        // num.
        QTest::newRow("state 2") << QByteArray("jsonp1({\"state\":2,\"num\":-1})") << true
                                 << YygLoginOutcome::Silent;
        // Not JSON once unwrapped: the login-info request decides.
        QTest::newRow("not json") << QByteArray("jsonp1({state:1})") << false
                                  << YygLoginOutcome::AskLoginInfo;
        // This is valid JSON, and inside a wrapper it would mean a wrong password. Without the
        // jsonp wrapper it counts as not parsed, so the outcome falls back to asking for the login
        // info.
        QTest::newRow("no wrapper")
            << QByteArray("{\"state\":1,\"num\":-1}") << false << YygLoginOutcome::AskLoginInfo;
        QTest::newRow("empty") << QByteArray() << false << YygLoginOutcome::AskLoginInfo;
    }

    void yygLoginAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(YygLoginOutcome, outcome);
        const YygLogin::LoginAnswer answer = YygLogin::readLogin(body);
        QCOMPARE(answer.parsed, parsed);
        QCOMPARE(answer.outcome, outcome);
    }

    // Compares the whole body as one string, which fixes the order of the fields as well as their
    // encoding. The server splits on & and =, so such signs inside a value must arrive escaped:
    // "a&b=c" becomes a%26b%3Dc.
    void addAccountBody()
    {
        AddAccountProtocol::Registration r;
        r.account = QStringLiteral("a&b=c");
        r.type = 2;
        // A bare plus in a form body is read as a space, so it has to become %2B. The slash is
        // escaped too, giving tok%2Ben%2F1.
        r.token = QStringLiteral("tok+en/1");
        r.password = QStringLiteral("p&w=d+x#y");
        // The space in the address is expected as %20, not as a plus.
        r.avatar = QStringLiteral("http://img/a b.png");
        r.nickname = QStringLiteral("云友");
        // uid and userWeb differ on purpose here, so swapping the two fields would be noticed.
        r.uid = QStringLiteral("4321");
        r.userWeb = QStringLiteral("777");
        QCOMPARE(AddAccountProtocol::addAccountBody(r),
                 QByteArray("account=a%26b%3Dc&type=2&token=tok%2Ben%2F1&pwd=p%26w%3Dd%2Bx%23y"
                            "&avatar=http%3A%2F%2Fimg%2Fa%20b.png&nickname=%E4%BA%91%E5%8F%8B"
                            "&uid=4321&userweb=777"));
        // The log text keeps the shape of the body but must not carry the token or the password.
        // The searches use the escaped beginnings of both values, since that is how they stand in
        // the body that is sent.
        const QString logged = AddAccountProtocol::addAccountBodyForLog(r);
        QVERIFY(!logged.contains(QStringLiteral("tok%2Ben")));
        QVERIFY(!logged.contains(QStringLiteral("p%26w")));
        QVERIFY(logged.startsWith(QStringLiteral("account=a%26b%3Dc&type=2&token=")));
        // The fields after the password are still logged, so masking must not cut off the rest of
        // the line.
        QVERIFY(logged.contains(QStringLiteral("&avatar=http%3A%2F%2Fimg")));
    }

    // A body that is no JSON object gives parsed false, status -1 and an empty info. The -1 keeps
    // an unreadable answer apart from status 0, which stands for acceptance.
    void vendorAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("info");
        QTest::newRow("ok") << QByteArray("{\"status\":0,\"info\":\"添加成功\"}") << true << 0
                            << QStringLiteral("添加成功");
        // The status arrives as a string here and still has to read as the number 3.
        QTest::newRow("refused") << QByteArray("{\"status\":\"3\",\"info\":\"已绑定\"}") << true
                                 << 3 << QStringLiteral("已绑定");
        // A missing status reads as 0 with parsed true, the same values as in the accepted row.
        QTest::newRow("no status")
            << QByteArray("{\"info\":\"x\"}") << true << 0 << QStringLiteral("x");
        QTest::newRow("not json") << QByteArray("<html>502</html>") << false << -1 << QString();
        // An array is valid JSON but no object, so it is treated like a body that is not JSON.
        QTest::newRow("array") << QByteArray("[1]") << false << -1 << QString();
    }

    void vendorAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(int, status);
        QFETCH(QString, info);
        const AddAccountProtocol::VendorAnswer answer = AddAccountProtocol::readVendorAnswer(body);
        QCOMPARE(answer.parsed, parsed);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.info, info);
    }

    void addDialogRouting_data()
    {
        using Kind = AddAccountProtocol::ReplyKind;
        QTest::addColumn<QString>("url");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("vendor") << QStringLiteral("http://v.test:60080/?act=addaccount")
                                << Kind::VendorAddAccount;
        QTest::newRow("other vendor act")
            << QStringLiteral("http://v.test:60080/?act=delaccount") << Kind::Other;
        QTest::newRow("passport") << QStringLiteral("https://pp.test/logins.jsp")
                                  << Kind::FirstStep;
        QTest::newRow("profile") << QStringLiteral("http://web.test/user/index.do?x=1")
                                 << Kind::Profile;
        QTest::newRow("yyg login")
            << QStringLiteral(
                   "https://yp.test/JPData?action=userlogin&name=a&pwd=b&fun=jsonp1&_=10")
            << Kind::FirstStep;
        QTest::newRow("yyg info") << QStringLiteral(
                                         "http://api.test/JPData?action=logininfo&fun=jsonp1&_=10")
                                  << Kind::Profile;
        QTest::newRow("case matters")
            << QStringLiteral("https://pp.test/LOGINS.jsp") << Kind::Other;
    }

    // The local alias is needed because the plain name ReplyKind in this file means the enum of
    // ChallengeProtocol.
    void addDialogRouting()
    {
        using Kind = AddAccountProtocol::ReplyKind;
        QFETCH(QString, url);
        QFETCH(Kind, kind);
        QCOMPARE(AddAccountProtocol::route(url), kind);
    }

    // A sign-in reply is read by the platform whose row it matched, whatever the dialog
    // shows now; the vendor's answer and a foreign reply name none.
    void addDialogRoutingNamesThePlatform_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("type"); // 0: none
        QTest::newRow("vendor") << QStringLiteral("http://v.test:60080/?act=addaccount") << 0;
        QTest::newRow("passport") << QStringLiteral("https://pp.test/logins.jsp") << 1;
        QTest::newRow("profile") << QStringLiteral("http://web.test/user/index.do?x=1") << 1;
        QTest::newRow("yyg login")
            << QStringLiteral("https://yp.test/JPData?action=userlogin&name=a") << 2;
        QTest::newRow("yyg info") << QStringLiteral(
                                         "http://api.test/JPData?action=logininfo&fun=jsonp1&_=10")
                                  << 2;
        QTest::newRow("foreign") << QStringLiteral("http://web.test/other") << 0;
    }

    void addDialogRoutingNamesThePlatform()
    {
        QFETCH(QString, url);
        QFETCH(int, type);
        std::optional<Platform> platform;
        AddAccountProtocol::route(url, &platform);
        QCOMPARE(platform ? typeOf(*platform) : 0, type);
    }

    // The body is cut at line feeds: the first line gives the return text and its number, the
    // second the follow-up address. Lines are not trimmed, and a first line that does not read as
    // a number gives code 0.
    void checkAnswer_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("returnText");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("gotoUrl");
        // Plain literals fit the QString columns because QtTest turns a const char pointer into a
        // QString.
        QTest::newRow("two lines") << QStringLiteral("200\nhttps://pp.test/next?a=1") << "200"
                                   << 200 << "https://pp.test/next?a=1";
        // The follow-up address comes out as the four letters "null", not as an empty string, so a
        // caller has to look for that word.
        QTest::newRow("null") << QStringLiteral("200\nnull") << "200" << 200 << "null";
        QTest::newRow("single line") << QStringLiteral("461") << "461" << 461 << QString();
        QTest::newRow("trailing newline") << QStringLiteral("401\n") << "401" << 401 << QString();
        QTest::newRow("empty lines kept")
            << QStringLiteral("200\n\nhttps://x") << "200" << 200 << QString();
        // The carriage return stays on the code, which then is no number.
        QTest::newRow("crlf") << QStringLiteral("200\r\nhttps://pp.test/next\r\n") << "200\r" << 0
                              << "https://pp.test/next\r";
        QTest::newRow("leading space") << QStringLiteral(" 200\nu") << " 200" << 0 << "u";
        QTest::newRow("empty") << QString() << QString() << 0 << QString();
    }

    void checkAnswer()
    {
        QFETCH(QString, body);
        QFETCH(QString, returnText);
        QFETCH(int, code);
        QFETCH(QString, gotoUrl);
        const ChallengeProtocol::CheckAnswer answer = ChallengeProtocol::readCheckAnswer(body);
        QCOMPARE(answer.returnText, returnText);
        QCOMPARE(answer.code, code);
        QCOMPARE(answer.gotoUrl, gotoUrl);
    }

    // route gets the URL of the reply and the follow-up address known so far. Where a fixed
    // service is meant, the follow-up is a dummy "x", so the match has to come from the URL.
    void challengeRouting_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("gotoUrl");
        QTest::addColumn<ReplyKind>("kind");
        QTest::newRow("id") << QStringLiteral("https://pp.test/services/getid") << "x"
                            << ReplyKind::Id;
        QTest::newRow("image") << QStringLiteral("https://pp.test/services/getimg?id=7") << "x"
                               << ReplyKind::Image;
        QTest::newRow("check") << QStringLiteral("https://pp.test/services/checkcode?a=1") << "x"
                               << ReplyKind::Check;
        // A follow-up on the passport's services is taken by the earlier prefixes.
        QTest::newRow("check before follow-up")
            << QStringLiteral("https://pp.test/services/checkcode?a=1")
            << QStringLiteral("https://pp.test/services/checkcode") << ReplyKind::Check;
        // The follow-up matches as a prefix: the URL goes on with &b=2 after the address that was
        // given.
        QTest::newRow("follow-up")
            << QStringLiteral("http://web.test/next?a=1&b=2")
            << QStringLiteral("http://web.test/next?a=1") << ReplyKind::FollowUp;
        QTest::newRow("unknown") << QStringLiteral("http://web.test/other")
                                 << QStringLiteral("http://web.test/next") << ReplyKind::Other;
    }

    void challengeRouting()
    {
        QFETCH(QString, url);
        QFETCH(QString, gotoUrl);
        QFETCH(ReplyKind, kind);
        QCOMPARE(ChallengeProtocol::route(url, gotoUrl), kind);
    }

    // Four characters are refused and five are accepted. For refused codes the encoded column
    // stays empty, as no request is built for them.
    void checkCodeRequest_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("four") << QStringLiteral("abcd") << false << QByteArray();
        QTest::newRow("empty") << QString() << false << QByteArray();
        QTest::newRow("five") << QStringLiteral("abcde") << true << QByteArray("abcde");
        // Unescaped, the & would begin a new query item and the # would end the query, so both
        // have to be encoded.
        QTest::newRow("typed signs")
            << QStringLiteral("a&b=c+d#") << true << QByteArray("a%26b%3Dc%2Bd%23");
        // Length counts characters, not bytes: three Chinese characters and two digits make five,
        // although they take 3 * 3 + 2 = 11 bytes in UTF-8.
        QTest::newRow("chinese") << QStringLiteral("验证码12") << true
                                 << QByteArray("%E9%AA%8C%E8%AF%81%E7%A0%8112");
    }

    void checkCodeRequest()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, encoded);
        QCOMPARE(ChallengeProtocol::acceptsCode(code), accepted);
        if (!accepted)
            return;
        const QNetworkRequest request =
            ChallengeProtocol::checkCodeRequest(code, QStringLiteral("id7"));
        // The fully encoded form is compared, since a decoded one could hide a missing or doubled
        // escape.
        QCOMPARE(request.url().toString(QUrl::FullyEncoded).toLatin1(),
                 "https://pp.test/services/checkcode?filledVerifyID=" + encoded +
                     "&sysVerifyID=id7&isLoginException=1");
        QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QByteArray("text/html"));
        QVERIFY(request.header(QNetworkRequest::UserAgentHeader)
                    .toByteArray()
                    .startsWith("User-Agent:Mozilla/5.0 (Windows NT 5.1)"));
    }

    // The challenge opens for type 1 without a nickname, when uid or vendorUid is not 0 and the
    // left or middle button was used. Each row expecting false changes one of these conditions
    // against the first row, so a failure points at the rule that broke.
    void opensChallenge_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("vendorUid");
        // The button travels through the table as an int and is cast back to Qt::MouseButton in
        // the check.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("profile without nickname")
            << 1 << QString() << 55 << 0 << int(Qt::LeftButton) << true;
        QTest::newRow("middle button")
            << 1 << QString() << 55 << 0 << int(Qt::MiddleButton) << true;
        QTest::newRow("vendor uid only") << 1 << QString() << 0 << 9 << int(Qt::LeftButton) << true;
        QTest::newRow("right button") << 1 << QString() << 55 << 0 << int(Qt::RightButton) << false;
        QTest::newRow("failed at passport")
            << 1 << QString() << 0 << 0 << int(Qt::LeftButton) << false;
        QTest::newRow("signed in")
            << 1 << QStringLiteral("n") << 55 << 0 << int(Qt::LeftButton) << false;
        QTest::newRow("yyg") << 2 << QString() << 55 << 0 << int(Qt::LeftButton) << false;
    }

    void opensChallenge()
    {
        QFETCH(int, type);
        QFETCH(QString, nickname);
        QFETCH(int, uid);
        QFETCH(int, vendorUid);
        QFETCH(int, button);
        QFETCH(bool, opens);
        SubAccount record;
        record.type = type;
        record.nickname = nickname;
        record.uid = uid;
        record.vendorUid = vendorUid;
        QCOMPARE(ChallengeProtocol::opensChallenge(record, Qt::MouseButton(button)), opens);
    }
};

// Runs on a QCoreApplication, so nothing in this class may create a widget. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestAddAccountProtocol)
#include "tst_addaccountprotocol.moc"
