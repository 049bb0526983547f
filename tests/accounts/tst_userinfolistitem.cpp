#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "accounts/login/YygLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// What a screen reader reads for a row: its name and its description.
QStringList readAloud(QWidget *row)
{
    // Qt keeps ownership of the interface, so it is not deleted here. The name comes first and the
    // description second, the order in which the tests write their expected lists.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
    return {accessible->text(QAccessible::Name), accessible->text(QAccessible::Description)};
}

// Both values are long and distinctive, so logHoldsNoSecret can search the whole log for them
// without a chance match.
const QByteArray kOtoken = "OTOKEN-value-7f3a9c21d4e8b6a0";
const QByteArray kYygSession = "yyg-session-5b8e2d7c4a1f9e63";

// The title and the lack of an eHint element set this page apart from refusalPage; with it the
// item goes on to ask for the profile.
QByteArray successPage()
{
    return QStringLiteral("<html><head><title>跳转提示</title></head><body>ok</body></html>")
        .toUtf8();
}

// The hint goes into the eHint element unescaped, and the tests expect the same text in the status
// label. An empty hint still yields the element, which is the case of a refusal without text.
QByteArray refusalPage(const QString &hint)
{
    return (QStringLiteral("<html><head><title>网易通行证</title></head><body>"
                           "<div class=\"info\" id=\"eHint\">") +
            hint + QStringLiteral("</div><p>footer</p></body></html>"))
        .toUtf8();
}

// An empty nickname drops the whole span instead of leaving an empty one, so the page then has no
// nickname element. The cid stands in quotes, which lets a test put in a value that is no number.
QByteArray profilePage(const QString &nickname, const QString &avatarUrl, const QString &cid)
{
    QString page = QStringLiteral("<html><body>\n");
    if (!nickname.isEmpty())
        page += QStringLiteral("<span class=\"txt\" pro=\"nickname\">") + nickname +
                QStringLiteral("</span>\n");
    page += QStringLiteral("<img pro=\"avatar\" class=\"pic\" src=\"") + avatarUrl +
            QStringLiteral("\">\n<script>var user = { cid : '") + cid +
            QStringLiteral("', x : 1 };</script></body></html>");
    return page.toUtf8();
}

// The photo is a relative path: for u/photo.png the item asks the face server for
// /UserFace/160/u/photo.png. userID is a JSON number but userWeb a JSON string, and the item has
// to end up with an integer for both.
QByteArray loginInfo(const QString &photo)
{
    return (QStringLiteral("jsonp1({\"username\":\"云友甲\",\"userID\":8801,\"userPhoto\":\"") +
            photo + QStringLiteral("\",\"userWeb\":\"4321\"})"))
        .toUtf8();
}

// The platforms and the vendor as the item meets them: both passports over
// HTTPS with a certificate of the test's own authority.
struct Platforms
{
    // The servers are members, so they exist before this body runs and their addresses can be
    // written out. An item has to be given its work only after this constructor, or its requests
    // would not find the servers.
    explicit Platforms(const TestCertificateAuthority &ca) : passport(&ca), yygPassport(&ca)
    {
        TestSupport::writeHostsIni({{HostRole::NeteasePassport, passport.baseUrl()},
                                    {HostRole::NeteaseWeb, neteaseWeb.baseUrl()},
                                    {HostRole::YygPassport, yygPassport.baseUrl()},
                                    {HostRole::YygApi, yygApi.baseUrl()},
                                    {HostRole::YygWeb, yygWeb.baseUrl()},
                                    {HostRole::YygFaceImage, faces.baseUrl()},
                                    {HostRole::VendorUserApi, vendor.baseUrl()}},
                                   ca.caFile());
        // Comes after the ini, because that names the authority's file and this call is given no
        // path of its own.
        HostRoles::applyTlsTrust();
    }

    // A NetEase account that signs in all the way.
    void scriptNetease(const QByteArray &passportPage, const QByteArray &profile)
    {
        // The cookie is attached whatever the page says, so a refusal delivers a session too and
        // the page alone decides how the login ends.
        passport.route("POST", "/logins.jsp",
                       withCookie(ScriptedReply::ok(passportPage), "OTOKEN=" + kOtoken));
        // Profile and avatar come from the same server. A full login therefore counts two requests
        // there, and a login that stops at the profile counts one.
        neteaseWeb.route("GET", "/user/index.do", ScriptedReply::ok(profile));
        neteaseWeb.route("GET", "/img/alice.png",
                         ScriptedReply::ok(TestSupport::pngBytes(Qt::red), "image/png"));
    }

    // A Yyg account that signs in all the way.
    void scriptYyg(const QByteArray &state, const QByteArray &info)
    {
        // Login and login info share the path /JPData and differ only in the server and the query.
        // Routes are given without a query, so the changing time stamps do not matter for the
        // match.
        yygPassport.route("GET", "/JPData",
                          withCookie(ScriptedReply::ok(state), "YYGSESSION=" + kYygSession));
        yygApi.route("GET", "/JPData", ScriptedReply::ok(info));
        // Fits only a loginInfo made with u/photo.png; another photo would find no route here.
        faces.route("GET", "/UserFace/160/u/photo.png",
                    ScriptedReply::ok(TestSupport::pngBytes(Qt::blue), "image/png"));
    }

    // Holds the port of the running server, so it is built on demand and must match the avatar
    // route in scriptNetease.
    QString neteaseAvatar() const
    {
        return neteaseWeb.baseUrl() + QStringLiteral("/img/alice.png");
    }

    // Each server records its own requests, which is how a test tells who was asked and how often.
    // Tests declare their Platforms before the item, so a local item is destroyed while the
    // servers still exist.
    TestHttpServer passport;
    TestHttpServer neteaseWeb;
    TestHttpServer yygPassport;
    TestHttpServer yygApi;
    TestHttpServer yygWeb;
    TestHttpServer faces;
    TestHttpServer vendor;
};

// The default password holds &, =, + and #, which have a meaning of their own in a form body or
// query. The 55 is the vendorUid, which showUserInfo keeps and a NetEase sign-in sets to 0.
SubAccount record(int type, const QString &account = QStringLiteral("alice"),
                  const QString &password = QStringLiteral("Pa&s=w+rd#Z9"))
{
    return SubAccount::fromList(account, password, type, 55, QStringLiteral("vendor-nick"), 66,
                                QStringLiteral("http://vendor/avatar.png"));
}

// A null first picture never counts as equal, not even to another null one, so a missing picture
// cannot pass. Both sides are converted because QImage's comparison also takes the pixel format
// into account.
bool sameImage(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Reads the log anew on each call, so it can serve as the condition of a waitFor.
bool logContains(const QByteArray &text)
{
    return TestSupport::readLog().contains(text);
}

} // namespace

class TestUserInfoListItem : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, and a failure here keeps them from running. The handler must be
    // in place first, since several tests wait for or search text in the log.
    void initTestCase()
    {
        LogHandler::install();
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorText()));
    }

    // Runs before each data row as well, and ahead of the ini that Platforms writes. Waits such as
    // the one for errorid: rely on the log holding no text from an earlier row, as they would
    // otherwise end at once.
    void init() { TestSupport::cleanWorkingDirectory(); }

    void neteasePassportRequest_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("encodedAccount");
        QTest::addColumn<QByteArray>("encodedPassword");

        QTest::newRow("plain") << "alice"
                               << "secret99" << QByteArray("alice") << QByteArray("secret99");
        // Unencoded, the & in the password would end the field and the + would be read as a space.
        // The expected forms are written out by hand and not taken from Http::encodeTyped, so they
        // check the encoding independently.
        QTest::newRow("form characters")
            << "a&b=c@x.com"
            << "p&w=d+x#y" << QByteArray("a%26b%3Dc%40x.com") << QByteArray("p%26w%3Dd%2Bx%23y");
        // The text is turned into UTF-8 first and then escaped byte by byte, so each Chinese
        // character gives three escapes. The space has to become %20 and not +.
        QTest::newRow("chinese and space")
            << QStringLiteral("小号") << QStringLiteral("密 码") << QByteArray("%E5%B0%8F%E5%8F%B7")
            << QByteArray("%E5%AF%86%20%E7%A0%81");
    }

    // What the passport receives, on the wire.
    void neteasePassportRequest()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QByteArray, encodedAccount);
        QFETCH(QByteArray, encodedPassword);

        Platforms p(m_ca);
        // A refusal ends the login after this one request, so no profile or avatar needs a route.
        p.passport.route("POST", "/logins.jsp", ScriptedReply::ok(refusalPage("x")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease, account, password));
        // wait counts only signals that arrive after it is called. That holds here because the
        // answer needs the event loop, which does not turn between setUserInfo and this line.
        QVERIFY(loaded.wait(10000));

        QCOMPARE(p.passport.requestCount(), 1);
        const RecordedRequest r = p.passport.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/logins.jsp"));
        // The body is compared as text, so the order of the fields counts too. token occurs twice,
        // first with a fixed value and near the end empty; t comes last because its value varies,
        // which leaves the rest a fixed prefix.
        const QByteArray expectedHead =
            "username=" + encodedAccount + "&password=" + encodedPassword +
            "&token=3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657&product=mail163&url=" +
            p.neteaseWeb.baseUrl().toUtf8() +
            "/&savelogin=0&isNTES=false&thirdPartyUrl=[object+Object]&token=&t=";
        QVERIFY2(r.body.startsWith(expectedHead), r.body.constData());
        bool numeric = false;
        // Converts all that follows the prefix, so a further field after t would make numeric
        // false.
        const qint64 t = r.body.mid(expectedHead.size()).toLongLong(&numeric);
        QVERIFY(numeric);
        // The upper bound is exclusive: t lies between 1460000000 and 1469999998.
        QVERIFY2(t >= 1460000000 && t < 1460000000 + 9999999, r.body.constData());

        QCOMPARE(r.header("Referer"), p.neteaseWeb.baseUrl().toUtf8() + "/");
        QCOMPARE(r.header("Host"), "127.0.0.1:" + QByteArray::number(p.passport.port()));
        QCOMPARE(r.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // indexOf gives -1 for a missing header, which would pass this check; the comparisons
        // above have already shown that both are present.
        QVERIFY(r.headerNames().indexOf("Referer") < r.headerNames().indexOf("Host"));
    }

    void neteaseSignsIn()
    {
        Platforms p(m_ca);
        p.scriptNetease(successPage(), profilePage(QStringLiteral("小明"), p.neteaseAvatar(),
                                                   QStringLiteral("12345")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease));
        QVERIFY(loaded.wait(10000));

        QCOMPARE(p.neteaseWeb.requestCount(), 2);
        const RecordedRequest profile = p.neteaseWeb.requests().at(0);
        QCOMPARE(profile.method, QByteArray("GET"));
        QCOMPARE(profile.target, QByteArray("/user/index.do"));
        QCOMPARE(profile.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(profile.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(profile.header("Cookie"), "OTOKEN=" + kOtoken); // the passport's session

        const RecordedRequest avatar = p.neteaseWeb.requests().at(1);
        QCOMPARE(avatar.target, QByteArray("/img/alice.png"));
        QVERIFY(avatar.header("Content-Type").isEmpty());
        QVERIFY(avatar.header("Referer").isEmpty());
        QVERIFY(avatar.header("User-Agent") != Http::kDesktopUserAgent);

        QCOMPARE(item.nameLabel()->text(), QStringLiteral("小明"));
        QCOMPARE(item.statusLabel()->text(), QStringLiteral("12345"));
        QCOMPARE(readAloud(&item), (QStringList{QStringLiteral("小明"), QStringLiteral("已登录")}));
        QCOMPARE(item.subAccount().uid, 12345);
        QCOMPARE(item.subAccount().nickname, QStringLiteral("小明"));
        QCOMPARE(item.subAccount().avatarUrl, p.neteaseAvatar());
        QCOMPARE(item.subAccount().vendorUid, 0);
        QCOMPARE(item.avatarPicture().toImage().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(sameImage(item.avatarLabel()->pixmap(Qt::ReturnByValue), item.avatarPicture()));
        QVERIFY(item.isUpkeepRunning());
        QCOMPARE(item.upkeepInterval(), 60000);
        QCOMPARE(NeteaseLogin::sessionToken(item.cookieStore()->getCookies()),
                 QString::fromUtf8(kOtoken));
        QCOMPARE(item.cookieStore()->objectName(), QStringLiteral("alice"));
        QCOMPARE(item.objectName(), QStringLiteral("vendor-nick"));
        QCOMPARE(loaded.count(), 1);
    }

    void neteaseFailures_data()
    {
        QTest::addColumn<QByteArray>("passportPage");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("platformRequests"); // to NeteaseWeb
        QTest::addColumn<QString>("nickname");

        // The avatar address leads to no server of the test; as the nickname is missing, the item
        // must stop before it tries to fetch it.
        const QByteArray noNickname =
            profilePage(QString(), QStringLiteral("http://x/a.png"), QStringLiteral("777"));
        QTest::newRow("passport refusal")
            << refusalPage(QStringLiteral("帐号或密码错误")) << QByteArray() << "alice"
            << QStringLiteral("帐号或密码错误") << "color:red; " << 0 << 0
            << "vendor-nick"; // the passport answer leaves the record's nickname alone
        // The label stays empty here, so the row is the one that reaches the spoken fallback text
        // in neteaseFailures.
        QTest::newRow("passport refusal without text")
            << refusalPage(QString()) << QByteArray() << "alice" << QString() << "color:red; " << 0
            << 0 << "vendor-nick";
        // By the time the nickname turns out to be missing, the id 777 is already stored and the
        // record's nickname has been replaced by an empty one. The one request is the profile
        // page.
        QTest::newRow("profile without nickname")
            << successPage() << noNickname << "alice" << QStringLiteral("登录失败，点击处理此问题")
            << "color:red" << 777 << 1 << QString();
    }

    void neteaseFailures()
    {
        QFETCH(QByteArray, passportPage);
        QFETCH(QByteArray, profile);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, style);
        QFETCH(int, uid);
        QFETCH(int, platformRequests);
        QFETCH(QString, nickname);

        Platforms p(m_ca);
        p.scriptNetease(passportPage, profile);
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease));
        // A failed login reports completion as well, so the signal alone does not mean that the
        // account is usable.
        QVERIFY(loaded.wait(10000));

        QCOMPARE(item.nameLabel()->text(), name);
        QCOMPARE(item.statusLabel()->text(), status);
        QCOMPARE(item.statusLabel()->styleSheet(), style);
        // A screen reader must never meet a failed row without a description, so an empty status
        // is replaced by a general failure text.
        QCOMPARE(readAloud(&item),
                 (QStringList{name, status.isEmpty() ? QStringLiteral("登录失败") : status}));
        // The label shows the error picture, but avatarPicture stays null, so callers can still
        // tell that no avatar was loaded.
        QVERIFY(sameImage(item.avatarLabel()->pixmap(Qt::ReturnByValue),
                          QPixmap(QStringLiteral(":/ad/error"))));
        QCOMPARE(item.subAccount().uid, uid);
        QCOMPARE(item.subAccount().nickname, nickname);
        QVERIFY(item.avatarPicture().isNull());
        QVERIFY(!item.isUpkeepRunning());
        QCOMPARE(p.neteaseWeb.requestCount(), platformRequests);
        // The trailing space is what tells a passport refusal from a profile failure, whose style
        // is the same without it. Only the refusal rows are checked for wrapping and the height of
        // 50.
        if (style == QLatin1String("color:red; ")) {
            QVERIFY(item.statusLabel()->wordWrap());
            QCOMPARE(item.statusLabel()->height(), 50);
        }
        QCOMPARE(loaded.count(), 1);
    }

    // A user id that is no number keeps the account closed, though its nickname shows.
    void neteaseUserIdNotNumber()
    {
        Platforms p(m_ca);
        p.scriptNetease(successPage(), profilePage(QStringLiteral("nick"), p.neteaseAvatar(),
                                                   QStringLiteral("u-42")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease));
        QVERIFY(loaded.wait(10000));
        // The text does not convert to a number, so uid is 0, while the status label shows what
        // the page held, unchanged.
        QCOMPARE(item.subAccount().uid, 0);
        QCOMPARE(item.nameLabel()->text(), QStringLiteral("nick"));
        QCOMPARE(item.statusLabel()->text(), QStringLiteral("u-42"));
    }

    void yygSignsIn()
    {
        Platforms p(m_ca);
        p.scriptYyg("jsonp1({\"num\":0,\"state\":0})", loginInfo(QStringLiteral("u/photo.png")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        const qint64 before = YygLogin::nowSeconds();
        item.setUserInfo(
            record(PlatformType::Yyg, QStringLiteral("bob+1@x"), QStringLiteral("y&g=p+w#d")));
        QVERIFY(loaded.wait(10000));
        const qint64 after = YygLogin::nowSeconds();

        QCOMPARE(p.yygPassport.requestCount(), 1);
        const RecordedRequest login = p.yygPassport.requests().first();
        QCOMPARE(login.method, QByteArray("GET"));
        const QByteArray head =
            "/JPData?action=userlogin&name=bob%2B1%40x&pwd=y%26g%3Dp%2Bw%23d&fun=jsonp";
        QVERIFY2(login.target.startsWith(head), login.target.constData());
        const QList<QByteArray> stamps = login.target.mid(head.size()).split('&');
        QCOMPARE(stamps.size(), 2);
        QVERIFY(stamps.at(1).startsWith("_="));
        const qint64 n = stamps.at(1).mid(2).toLongLong();
        QVERIFY(n >= before && n <= after);
        QCOMPARE(stamps.at(0).toLongLong(), n - 9);
        QCOMPARE(login.header("Referer"),
                 p.yygPassport.baseUrl().toUtf8() + "/login.html?forward=rego");
        QCOMPARE(login.header("Host"), "127.0.0.1:" + QByteArray::number(p.yygPassport.port()));
        QCOMPARE(login.header("User-Agent"), Http::kYygUserAgent);
        QCOMPARE(login.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(login.header("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(login.header("Content-Type").isEmpty());

        QCOMPARE(p.yygApi.requestCount(), 1);
        const RecordedRequest info = p.yygApi.requests().first();
        const QByteArray infoHead = "/JPData?action=logininfo&fun=jsonp";
        QVERIFY2(info.target.startsWith(infoHead), info.target.constData());
        const QList<QByteArray> infoStamps = info.target.mid(infoHead.size()).split('&');
        QCOMPARE(infoStamps.size(), 2);
        const qint64 infoN = infoStamps.at(1).mid(2).toLongLong();
        QVERIFY(infoN >= before && infoN <= after);
        QCOMPARE(infoStamps.at(0).toLongLong(), infoN - 9);
        QCOMPARE(info.header("Referer"), p.yygWeb.baseUrl().toUtf8() + "/");
        QCOMPARE(info.header("Host"), "127.0.0.1:" + QByteArray::number(p.yygApi.port()));
        QCOMPARE(info.header("User-Agent"), Http::kYygUserAgent);
        QCOMPARE(info.header("Cookie"), "YYGSESSION=" + kYygSession);

        QCOMPARE(p.faces.requestCount(), 1);
        QCOMPARE(p.faces.requests().first().target, QByteArray("/UserFace/160/u/photo.png"));
        QVERIFY(p.faces.requests().first().header("Referer").isEmpty());

        QCOMPARE(item.nameLabel()->text(), QStringLiteral("云友甲"));
        QCOMPARE(item.statusLabel()->text(), QStringLiteral("bob+1@x"));
        QCOMPARE(item.subAccount().uid, 8801);
        QCOMPARE(item.subAccount().nickname, QStringLiteral("云友甲"));
        QCOMPARE(item.subAccount().userWeb, 4321);
        QCOMPARE(item.subAccount().avatarUrl,
                 p.faces.baseUrl() + QStringLiteral("/UserFace/160/u/photo.png"));
        QCOMPARE(item.avatarPicture().toImage().pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(item.isUpkeepRunning());
    }

    void yygLoginAnswers_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("asksLoginInfo");

        QTest::newRow("state 0") << QByteArray("jsonp1({\"state\":0})") << true;
        QTest::newRow("state 1 is silent")
            << QByteArray("jsonp1({\"num\":-2,\"state\":1})") << false;
        QTest::newRow("state 2 is silent") << QByteArray("jsonp1({\"state\":2})") << false;
        // State 1 stops the login in the row above, but here the object lacks its closing brace
        // and state is not the last field. The state is then not taken from the answer and the
        // login goes on.
        QTest::newRow("ends in a parenthesis counts as 0")
            << QByteArray("jsonp1({\"state\":1,\"num\":-2)") << true;
        QTest::newRow("no state counts as 0") << QByteArray("<html>busy</html>") << true;
    }

    void yygLoginAnswers()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, asksLoginInfo);

        Platforms p(m_ca);
        // The login info is scripted for the silent rows too, so a count of 0 at the API means
        // that the item did not ask, not that it got no answer.
        p.scriptYyg(state, loginInfo(QStringLiteral("u/photo.png")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Yyg));
        if (asksLoginInfo) {
            QVERIFY(loaded.wait(10000));
            QCOMPARE(p.yygApi.requestCount(), 1);
            QCOMPARE(item.nameLabel()->text(), QStringLiteral("云友甲"));
        } else {
            // The item logs the state once it has read the answer.
            QVERIFY(TestSupport::waitFor([] { return logContains("errorid:"); }, 10000));
            // An absent request can only be shown by waiting: this gives a wrongly sent login info
            // time to arrive before the counts are read.
            QTest::qWait(300);
            QCOMPARE(p.yygApi.requestCount(), 0);
            QCOMPARE(loaded.count(), 0);
            QVERIFY(item.nameLabel()->text().isEmpty());
            QVERIFY(item.statusLabel()->text().isEmpty());
            QVERIFY(!item.isUpkeepRunning());
        }
    }

    void yygLoginInfoUnparsable()
    {
        Platforms p(m_ca);
        p.scriptYyg("jsonp1({\"state\":0})", "jsonp1(<html>not json</html>)");
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Yyg));
        // Neither the signal nor a label tells when this case is over, so the test waits for the
        // request and then for the answer's text in the log.
        QVERIFY(TestSupport::waitFor([&] { return p.yygApi.requestCount() == 1; }, 10000));
        QVERIFY(TestSupport::waitFor([] { return logContains("not json"); }, 10000));
        QTest::qWait(300);
        QCOMPARE(p.faces.requestCount(), 0);
        QCOMPARE(loaded.count(), 0);
        QVERIFY(item.nameLabel()->text().isEmpty());
        QCOMPARE(item.subAccount().uid, 0);
        // The record brought a vendor avatar address, so empty means that setUserInfo does not
        // keep it when the login gets stuck.
        QVERIFY(item.subAccount().avatarUrl.isEmpty());
    }

    // The login went through, yet a failed avatar download resets the network.
    void avatarFailureResetsNetwork()
    {
        Platforms p(m_ca);
        p.scriptNetease(successPage(), profilePage(QStringLiteral("小明"),
                                                   p.neteaseWeb.baseUrl() + "/img/missing.png",
                                                   QStringLiteral("12345")));
        UserInfoListItem item;
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease));
        const CookieSource first = item.cookieStore();
        QVERIFY(TestSupport::waitFor([&] { return item.cookieStore() != first; }, 10000));

        QCOMPARE(p.neteaseWeb.requestCount(), 2);
        QVERIFY(item.cookieStore()->getCookies().isEmpty());
        QCOMPARE(item.cookieStore()->objectName(), QStringLiteral("alice"));
        // The replaced store stays alive with the session for those who hold it.
        QCOMPARE(NeteaseLogin::sessionToken(first->getCookies()), QString::fromUtf8(kOtoken));
        QVERIFY(!item.isUpkeepRunning());
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(item.nameLabel()->text(), QStringLiteral("小明"));
        QVERIFY(item.avatarPicture().isNull());
    }

    void yygLogsInAgainOnlyAfterTheAvatar_data()
    {
        QTest::addColumn<bool>("avatarArrives");
        QTest::newRow("avatar loaded") << true;
        QTest::newRow("avatar never arrives") << false;
    }

    void yygLogsInAgainOnlyAfterTheAvatar()
    {
        QFETCH(bool, avatarArrives);

        Platforms p(m_ca);
        p.scriptYyg("jsonp1({\"state\":0})", loginInfo(QStringLiteral("u/photo.png")));
        if (!avatarArrives) {
            // The server takes the request and never answers, so the download neither succeeds nor
            // fails.
            ScriptedReply hang;
            hang.hang = true;
            p.faces.route("GET", "/UserFace/160/u/photo.png", hang);
        }
        UserInfoListItem item;
        // Set before the login, because the upkeep starts as soon as the avatar has loaded.
        item.setUpkeepInterval(150);
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Yyg));

        if (avatarArrives) {
            // Three completions are the first login and at least two repeated by the upkeep. The
            // counts are lower bounds, since a further tick may fall between the checks.
            QVERIFY(TestSupport::waitFor([&] { return loaded.count() >= 3; }, 10000));
            QVERIFY(p.yygPassport.requestCount() >= 3);
            QVERIFY(p.yygApi.requestCount() >= 3);
            QVERIFY(item.isUpkeepRunning());
        } else {
            QVERIFY(TestSupport::waitFor([&] { return p.faces.requestCount() == 1; }, 10000));
            // Four intervals of 150 ms, enough for several further logins if the upkeep ran before
            // the avatar had arrived.
            QTest::qWait(600);
            QCOMPARE(p.yygPassport.requestCount(), 1);
            QCOMPARE(loaded.count(), 0);
            QVERIFY(!item.isUpkeepRunning());
        }
    }

    // A NetEase account does nothing on an upkeep tick.
    void neteaseUpkeepTickDoesNothing()
    {
        Platforms p(m_ca);
        p.scriptNetease(successPage(),
                        profilePage(QStringLiteral("n"), p.neteaseAvatar(), QStringLiteral("1")));
        UserInfoListItem item;
        item.setUpkeepInterval(100);
        QSignalSpy loaded(&item, &UserInfoListItem::dataLoadComplete);
        item.setUserInfo(record(PlatformType::Netease));
        QVERIFY(loaded.wait(10000));
        QVERIFY(item.isUpkeepRunning());
        // Covers four ticks of 100 ms; the single passport request and the single signal are then
        // those of the first login.
        QTest::qWait(450);
        QCOMPARE(p.passport.requestCount(), 1);
        QCOMPARE(loaded.count(), 1);
    }

    void deletion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("answerBody");
        QTest::addColumn<bool>("fails");

        // Whatever the vendor answers, be it a refusal, a page that is no JSON or nothing at all,
        // the item reports the deletion. Only the dropped connection in the last row suppresses
        // the signal.
        QTest::newRow("accepted") << PlatformType::Netease << QByteArray("{\"status\":0}") << false;
        QTest::newRow("refused") << PlatformType::Yyg
                                 << QByteArray("{\"status\":1,\"info\":\"no\"}") << false;
        QTest::newRow("not json") << PlatformType::Netease << QByteArray("<html>?</html>") << false;
        QTest::newRow("empty") << PlatformType::Yyg << QByteArray() << false;
        QTest::newRow("network error") << PlatformType::Netease << QByteArray() << true;
    }

    void deletion()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, answerBody);
        QFETCH(bool, fails);

        Platforms p(m_ca);
        ScriptedReply answer = ScriptedReply::json(answerBody);
        answer.dropConnection = fails;
        p.vendor.route("POST", "/", answer);
        UserInfoListItem item;
        // Displaying the record does not log in, so the deletion is the only request. The account
        // holds & and = to show that it is encoded in the body.
        item.showUserInfo(record(type, QStringLiteral("a&b=c")));
        QSignalSpy deleted(&item, &UserInfoListItem::deleteAccount);
        const CookieSource before = item.cookieStore();
        item.requestDeletion(QStringLiteral("vendor+tok/en=1"));

        QVERIFY(p.vendor.waitForRequests(1, 10000));
        const RecordedRequest r = p.vendor.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/?act=delaccount"));
        QCOMPARE(r.body, "account=a%26b%3Dc&type=" + QByteArray::number(type) +
                             "&token=vendor%2Btok%2Fen%3D1");
        QCOMPARE(r.header("User-Agent"), Http::kDesktopUserAgent);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        if (fails) {
            // A network error leads to a fresh store here just as a failed avatar download does,
            // and that replacement is the only sign to wait for.
            QVERIFY(TestSupport::waitFor([&] { return item.cookieStore() != before; }, 10000));
            QTest::qWait(100);
            QCOMPARE(deleted.count(), 0);
        } else {
            // Waiting for the request turned the event loop: the answer may be in already.
            QVERIFY(TestSupport::waitFor([&] { return deleted.count() == 1; }, 10000));
            // Leaves time for a second signal, which would mean that one answer was reported
            // twice.
            QTest::qWait(50);
            QCOMPARE(deleted.count(), 1);
            // The signal carries the account as typed, not in its encoded form, together with the
            // type and the item itself.
            QCOMPARE(deleted.first().at(0).toString(), QStringLiteral("a&b=c"));
            QCOMPARE(deleted.first().at(1).toInt(), type);
            QCOMPARE(deleted.first().at(2).value<UserInfoListItem *>(), &item);
        }
    }

    // The dashboard's header shows a record as given and never logs in.
    void showUserInfo_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("status");
        QTest::newRow("netease shows the user id") << PlatformType::Netease << "4242";
        QTest::newRow("yyg shows the account") << PlatformType::Yyg << "alice";
    }

    void showUserInfo()
    {
        QFETCH(int, type);
        QFETCH(QString, status);
        Platforms p(m_ca);
        SubAccount shown = record(type);
        // Unlike the record's vendorUid of 55, so a label showing the wrong id would be noticed.
        shown.uid = 4242;
        shown.nickname = QStringLiteral("shown-nick");
        QPixmap picture(10, 10);
        // A new QPixmap has undefined contents, so it is filled before it is compared.
        picture.fill(Qt::green);
        UserInfoListItem item;
        item.showUserInfo(shown, picture);
        QCOMPARE(item.nameLabel()->text(), QStringLiteral("shown-nick"));
        QCOMPARE(item.statusLabel()->text(), status);
        QCOMPARE(item.subAccount().vendorUid, 55);
        QVERIFY(sameImage(item.avatarLabel()->pixmap(Qt::ReturnByValue), picture));
        // Gives a login sent by mistake time to reach one of the passports.
        QTest::qWait(200);
        QCOMPARE(p.passport.requestCount() + p.yygPassport.requestCount(), 0);
    }

    // A window that holds the store keeps reading it after the account was removed.
    void heldStoreOutlivesItem()
    {
        Platforms p(m_ca);
        p.scriptNetease(successPage(), profilePage(QStringLiteral("nick"), p.neteaseAvatar(),
                                                   QStringLiteral("9")));
        auto *item = new UserInfoListItem;
        QSignalSpy loaded(item, &UserInfoListItem::dataLoadComplete);
        item->setUserInfo(record(PlatformType::Netease, QStringLiteral("held-account")));
        QVERIFY(loaded.wait(10000));

        CookieSource held = item->cookieStore();
        QPointer<const NetworkCookie> watch(held.data());
        delete item;
        QVERIFY(logContains("UserInfoListItem::~UserInfoListItem()"));
        QVERIFY(!watch.isNull());
        QVERIFY(held->parent() == nullptr);
        QCOMPARE(NeteaseLogin::sessionToken(held->getCookies()), QString::fromUtf8(kOtoken));
        NetworkCookie own;
        own.setCookies(held->getCookies());
        QCOMPARE(NeteaseLogin::sessionToken(own.getCookies()), QString::fromUtf8(kOtoken));
        QVERIFY(!logContains("NetworkCookie::~NetworkCookie() held-account"));

        held.reset();
        QVERIFY(watch.isNull());
        QVERIFY(logContains("NetworkCookie::~NetworkCookie() held-account parent:("));
    }

    // Nobody else holds it: the store dies with its item, still the item's child.
    void unheldStoreDiesWithItem()
    {
        Platforms p(m_ca);
        auto *item = new UserInfoListItem;
        // The item is used for another account first, so the names in the final log line also show
        // that a later setUserInfo replaces them.
        item->showUserInfo(record(PlatformType::Yyg));
        SubAccount named = record(PlatformType::Netease, QStringLiteral("gone-account"));
        named.nickname = QStringLiteral("gone-nick");
        p.passport.route("POST", "/logins.jsp", ScriptedReply::ok(refusalPage("x")));
        QSignalSpy loaded(item, &UserInfoListItem::dataLoadComplete);
        item->setUserInfo(named);
        QVERIFY(loaded.wait(10000));
        // The CookieSource returned here ends with the statement, so nothing outside the item
        // holds the store when the item is deleted.
        QPointer<const NetworkCookie> watch(item->cookieStore().data());
        delete item;
        QVERIFY(watch.isNull());
        // The parent's name can be logged only if the store still has its parent while it is
        // destroyed.
        QVERIFY(logContains("NetworkCookie::~NetworkCookie() gone-account parent:gone-nick"));
    }

    // Passwords, tokens and session cookie values never reach log.txt.
    void logHoldsNoSecret()
    {
        // The passwords contain characters that encoding changes, so their raw and encoded forms
        // differ and both have to be searched for.
        const QString neteasePassword = QStringLiteral("Ne&t=e+a#se77");
        const QString yygPassword = QStringLiteral("Yy g&p=w+d#42");
        const QString vendorToken = QStringLiteral("vendor-token-3e9d1c");
        {
            // The inner block destroys items and servers before the log is read, so what their
            // destructors write is searched as well.
            Platforms p(m_ca);
            p.scriptNetease(successPage(), profilePage(QStringLiteral("n"), p.neteaseAvatar(),
                                                       QStringLiteral("1")));
            p.scriptYyg("jsonp1({\"state\":0})", loginInfo(QStringLiteral("u/photo.png")));
            p.vendor.route("POST", "/", ScriptedReply::json("{\"status\":0}"));
            UserInfoListItem netease;
            UserInfoListItem yyg;
            QSignalSpy neteaseLoaded(&netease, &UserInfoListItem::dataLoadComplete);
            QSignalSpy yygLoaded(&yyg, &UserInfoListItem::dataLoadComplete);
            QSignalSpy deleted(&netease, &UserInfoListItem::deleteAccount);
            netease.setUserInfo(
                record(PlatformType::Netease, QStringLiteral("n1"), neteasePassword));
            yyg.setUserInfo(record(PlatformType::Yyg, QStringLiteral("y1"), yygPassword));
            // The two logins run side by side and either may finish first, so both counts are
            // polled; waiting on one spy after the other could miss a signal that had already
            // come.
            QVERIFY(TestSupport::waitFor(
                [&] { return neteaseLoaded.count() == 1 && yygLoaded.count() == 1; }, 10000));
            netease.requestDeletion(vendorToken);
            QVERIFY(deleted.wait(10000));
        }
        const QByteArray log = TestSupport::readLog();
        // Shows that requests were logged at all, with the account name in them. Without this the
        // search below would also pass on an empty log.
        QVERIFY(log.contains("url:"));
        QVERIFY(log.contains("username=n1"));
        for (const QString &secret : {neteasePassword, yygPassword, vendorToken,
                                      QString::fromUtf8(kOtoken), QString::fromUtf8(kYygSession)}) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!log.contains(Http::encodeTyped(secret).toUtf8()), qPrintable(secret));
        }
    }

private:
    // One authority serves all tests. The servers get a pointer to it, so it has to outlive each
    // Platforms, which it does as a member of the test object.
    TestCertificateAuthority m_ca;
};

// Provides the application object that widgets and pixmaps need. The moc output is included
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestUserInfoListItem)
#include "tst_userinfolistitem.moc"
