// The Yyg platform sites of Mirasim driven as a browser would: JSONP sign-in and login info,
// avatars, the period watch, the member page, cart cookies and payment, member-centre lists.
#include "SiteBrowser.h"

#include "tests/support/MirasimProcess.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QtTest>

namespace {

// Drives one simulator process through its Yyg hosts, with a separate browser object for each
// visitor so that its cookies act as the session. Small helpers build the sign-in, login info,
// period watch, cart and payment requests; the tests chain them and compare the replies with the
// seeded accounts. A purchase takes its share code from the watch reply, puts it into cart cookies
// and then pays, and its effect is read back from the login info or the member lists. Money spent
// and periods opened stay in the process, so later tests start from what earlier ones left.
const QString buyer = QStringLiteral("15800001111"); // 356.50 yuan, 1280 福分
const QString rich = QStringLiteral("yunlaoban88");  // 1200 yuan, 3300 福分
const QString other = QStringLiteral("15800002222");
const QByteArray chromeAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, "
                               "like Gecko) Chrome/51.0.2704.103 Safari/537.36";

// Captures what lies between a colon after the word state and a closing brace. The login test
// turns the capture into an int, and text such as 1,"num":-2 would convert to 0, so state has to
// be the last member of the reply. The rows with state 1 are the ones that show this, because a
// failed conversion also looks like state 0.
const QString statePattern = QStringLiteral(".*state.*:(.*)\\}");
const QString balancePattern = QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>");
const QString pointsPattern =
    QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>");

// Real time in seconds, unrelated to the simulated clock that the test holds still. It feeds the
// callback names and the changing last parameter of the requests.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Cookie values hold bars and commas, which must not appear raw: 1|3|501 becomes 1%7C3%7C501.
QByteArray percent(const QByteArray &raw)
{
    return raw.toPercentEncoding();
}

} // namespace

// The declaration order is the run order. The member page test expects an exact balance for one
// account, so it has to come before any test that could charge that account; the payment tests
// compare readings before and after instead, because the account they charge gets poorer from test
// to test.
class YygSitesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void loginInfoAndAvatar();
    void loginInfoWithoutSession();
    void watchReply_data();
    void watchReply();
    void memberPage();
    void payment_data();
    void payment();
    void paymentShowsInRecords();
    void memberListsWindows();
    void userHomePage();
    void purchaseCanWin();

private:
    QString url(const char *role, const QString &path) const
    {
        return m_hosts.url(QString::fromLatin1(role), path);
    }
    // The Host value is taken from the authority of the role's own URL, so a port in the hosts
    // file is carried along with the name.
    Headers yygHeaders(const char *role, const QString &referer) const
    {
        return {{"Referer", referer.toUtf8()},
                {"Host", QUrl(url(role, QString())).authority().toUtf8()},
                {"User-Agent", chromeAgent},
                {"Pragma", "no-cache"},
                {"Cache-Control", "no-cache"}};
    }
    Page userLogin(SiteBrowser &browser, const QString &name, const QString &password);
    QJsonObject loginInfo(SiteBrowser &browser);
    QJsonObject watch(SiteBrowser &browser, const QString &goodsId);
    QJsonObject admin(const QString &path, const QByteArray &form = QByteArray());
    QString yygGoods(int minTotal);
    void putCart(SiteBrowser &browser, const QString &uid, const QString &account, int quantity,
                 const QString &codeId, const QString &total);
    QJsonObject pay(SiteBrowser &browser, bool withPoints, int quantity);

    MirasimProcess m_sim;
    SimHosts m_hosts;
    // Keyed by sign-in name and filled once in initTestCase. Looking up an absent name yields a
    // default SeededAccount, not an error.
    QMap<QString, SeededAccount> m_accounts;
};

void YygSitesTest::initTestCase()
{
    // Simulated time stands still: no simulated buyer changes a period under the test.
    QVERIFY2(m_sim.start(12, {QStringLiteral("--speed"), QStringLiteral("0")}),
             qPrintable(m_sim.errorText()));
    m_hosts = SimHosts::read(m_sim.hostsFile());
    SiteBrowser vendor(m_hosts);
    m_accounts = seededAccounts(vendor, m_hosts, 2);
    // A failed check in initTestCase makes Qt Test skip the remaining tests, so a missing seeded
    // account shows here and not as a puzzling login failure later.
    QVERIFY(m_accounts.contains(buyer));
    QVERIFY(m_accounts.contains(rich));
}

// The callback name is the current second less nine, while the last parameter is the current
// second itself; with n = 1000 they are jsonp991 and 1000. On success the session cookies stay in
// the given browser, and that is how the later helpers are signed in.
Page YygSitesTest::userLogin(SiteBrowser &browser, const QString &name, const QString &password)
{
    const qint64 n = now();
    return browser.get(
        url("YygPassport", "/JPData?action=userlogin&name=" + QString::fromUtf8(typed(name)) +
                               "&pwd=" + QString::fromUtf8(typed(password)) + "&fun=jsonp" +
                               QString::number(n - 9) + "&_=" + QString::number(n)),
        yygHeaders("YygPassport", url("YygPassport", "/login.html?forward=rego")));
}

// Answers for whichever session the browser holds. Without one the payload has no userID, which
// the tests use as the sign of being signed out.
QJsonObject YygSitesTest::loginInfo(SiteBrowser &browser)
{
    const qint64 n = now();
    const Page page =
        browser.get(url("YygApi", "/JPData?action=logininfo&fun=jsonp" + QString::number(n - 9) +
                                      "&_=" + QString::number(n)),
                    yygHeaders("YygApi", url("YygWeb", "/")));
    return jsonpPayload(page.text);
}

QJsonObject YygSitesTest::watch(SiteBrowser &browser, const QString &goodsId)
{
    const Page page = browser.get(
        url("YygWeixin", "/JPData?action=getBarcodeRaffListByGoodsID&goodsID=" + goodsId +
                             "&period=0&FIdx=1&EIdx=2&isCount=0&t=" + QString::number(now())),
        yygHeaders("YygWeixin", url("YygWeb", "/")));
    // The client's rule: the last two characters become "}".
    QString text = page.text;
    // For a text such as {"a":1}; the chop leaves {"a":1 and the added brace closes it again. A
    // reply that does not fit this rule fails to parse and comes back as an object with a "parse
    // error" member. Callers that go straight to listItems then see an empty list and zeros.
    text.chop(2);
    text += QLatin1Char('}');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError
               ? doc.object()
               : QJsonObject{{"parse error", error.errorString()}};
}

// A null form means GET and anything else means POST, even an empty but non-null array. The test
// is isNull, not isEmpty, so that the default argument alone selects GET.
QJsonObject YygSitesTest::admin(const QString &path, const QByteArray &form)
{
    SiteBrowser browser(m_hosts);
    return jsonObject(form.isNull() ? browser.get(m_hosts.admin + path).body
                                    : browser.post(m_hosts.admin + path, form).body);
}

// Finds goods that can take a test purchase: platform 2, at least minTotal shares in a period, and
// more than 30 shares still unsold in the current one. Each candidate costs one watch request, and
// an empty string means none fitted.
QString YygSitesTest::yygGoods(int minTotal)
{
    SiteBrowser browser(m_hosts);
    for (const QJsonValue &v : admin(QStringLiteral("/admin/goods")).value("goods").toArray()) {
        const QJsonObject g = v.toObject();
        if (g.value("platform").toInt() != 2 || g.value("total").toInt() < minTotal)
            continue;
        const QString id = QString::number(qint64(g.value("id").toDouble()));
        const QJsonObject current =
            watch(browser, id).value("listItems").toArray().first().toObject();
        // With 50 shares, 19 sold leaves 31 and is accepted, while 20 sold leaves 30 and is passed
        // over. A watch reply without a period gives 0 - 0 and is passed over too.
        if (current.value("codeQuantity").toInt() - current.value("codeSales").toInt() > 30)
            return id;
    }
    return QString();
}

void YygSitesTest::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("num");
    // The empty password stands for the seeded one, which login() looks up by name.
    QTest::newRow("right password") << buyer << QString() << 0 << 0;
    // The characters &, =, + and # would split or cut the query if they were sent raw. The
    // expected num of -2 differs from the -1 of an unknown name, so the name must still arrive
    // whole.
    QTest::newRow("wrong password") << buyer << QStringLiteral("a&b=c+d#") << 1 << -2;
    QTest::newRow("unknown name") << QStringLiteral("nobody-here") << QStringLiteral("x") << 1
                                  << -1;
}

void YygSitesTest::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, state);
    QFETCH(int, num);
    if (password.isEmpty())
        password = m_accounts.value(name).password;
    SiteBrowser browser(m_hosts);
    // The callback time is taken inside userLogin, so it is checked against a range. If the calls
    // fall at 1000 and 1001, the number in jsonp991( or jsonp992( is accepted and any other is
    // not.
    const qint64 before = now();
    const Page page = userLogin(browser, name, password);
    const qint64 after = now();
    QCOMPARE(page.status, 200);
    // The reply calls back the name the request gave (its time less nine seconds).
    const qint64 callback =
        page.text.section(QLatin1Char('('), 0, 0).mid(int(qstrlen("jsonp"))).toLongLong();
    QVERIFY2(page.text.startsWith(QStringLiteral("jsonp")) && callback >= before - 9 &&
                 callback <= after - 9,
             qPrintable(page.text));
    const QJsonObject reply = jsonpPayload(page.text);
    // The default of -99 matches no row, so a missing member fails the comparison instead of
    // passing as 0.
    QCOMPARE(reply.value("state").toInt(-99), state);
    QCOMPARE(reply.value("num").toInt(-99), num);
    // The list item's own reading of the state.
    QCOMPARE(scrapeMinimal(statePattern, page.text).toInt(), state);
    // Cookies must be present exactly when the sign-in succeeded; a refused one may not leave any
    // behind.
    QCOMPARE(browser.cookies().isEmpty(), state != 0);
}

void YygSitesTest::loginInfoAndAvatar()
{
    const SeededAccount seeded = m_accounts.value(buyer);
    SiteBrowser browser(m_hosts);
    userLogin(browser, buyer, seeded.password);
    const QJsonObject info = loginInfo(browser);
    QCOMPARE(info.value("username").toString(), seeded.nickname);
    // The id has to be a JSON number here, as toInt gives 0 for a string, while userWeb below has
    // to be a string that holds a positive number.
    QCOMPARE(QString::number(info.value("userID").toInt()), seeded.uid);
    QVERIFY(info.value("userWeb").isString());
    QVERIFY(info.value("userWeb").toString().toLongLong() > 0);
    // The reply carries just the file name; the client joins it to the folder of 160 pixel faces,
    // and the result must equal the seeded avatar address.
    const QString photo = info.value("userPhoto").toString();
    const QString face = url("YygFaceImage", "/UserFace/160/" + photo);
    QCOMPARE(face, seeded.avatar);
    // A browser without cookies, so the picture has to be served without a session. Data that
    // cannot be decoded gives a null image of size 0 by 0, which fails the size check.
    SiteBrowser plain(m_hosts);
    const QImage image = QImage::fromData(plain.get(face).body);
    QCOMPARE(image.size(), QSize(160, 160));
    QCOMPARE(plain.get(url("YygFaceImage", "/UserFace/160/nobody.jpg")).status, 404);
}

void YygSitesTest::loginInfoWithoutSession()
{
    SiteBrowser browser(m_hosts);
    const QJsonObject info = loginInfo(browser);
    QVERIFY(!info.contains("userID"));
    // Rules out that userID was missing merely because the payload was empty.
    QVERIFY(!info.isEmpty());
    // A refused sign-in leaves no session either.
    userLogin(browser, buyer, QStringLiteral("wrong"));
    QVERIFY(!loginInfo(browser).contains("userID"));
}

void YygSitesTest::watchReply_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<bool>("known");
    // An empty id is replaced in watchReply() by goods that are on sale at that moment.
    QTest::newRow("on sale") << QString() << true;
    QTest::newRow("unknown id") << QStringLiteral("99999999") << false;
    QTest::newRow("not a number") << QStringLiteral("x1") << false;
}

void YygSitesTest::watchReply()
{
    QFETCH(QString, goods);
    QFETCH(bool, known);
    if (goods.isEmpty())
        goods = yygGoods(1);
    SiteBrowser browser(m_hosts);
    const QJsonObject reply = watch(browser, goods);
    QVERIFY2(!reply.contains("parse error"), qPrintable(reply.value("parse error").toString()));
    // An unknown or malformed id must still give text that parses under the client's rule, with
    // listItems left out.
    QCOMPARE(reply.contains("listItems"), known);
    if (!known)
        return;
    const QJsonObject first = reply.value("listItems").toArray().first().toObject();
    QVERIFY(first.value("codePeriod").isString());
    QVERIFY(first.value("codePeriod").toString().toInt() > 0);
    // The counts must be JSON numbers, as toInt turns a string into 0 and the checks below would
    // fail. The period number above is the opposite case, a string.
    const int total = first.value("codeQuantity").toInt();
    const int sold = first.value("codeSales").toInt();
    QVERIFY(total > 0);
    // A full period may not be shown as the current one, so sold stays strictly below total.
    QVERIFY(sold >= 0 && sold < total);
    QVERIFY(first.value("codeID").toInt() > 0);
}

void YygSitesTest::memberPage()
{
    SiteBrowser browser(m_hosts);
    const Headers headers = yygHeaders("YygMobileWeb", url("YygMobileWeb", "/mycart/index.do"));
    // The first visit has no session and must be redirected without showing a balance. The same
    // browser then signs in and asks again.
    Page page = browser.get(url("YygMobileWeb", "/member/"), headers);
    QCOMPARE(page.status, 302);
    QVERIFY(scrapeMinimal(balancePattern, page.text).isEmpty());

    userLogin(browser, other, m_accounts.value(other).password);
    page = browser.get(url("YygMobileWeb", "/member/"), headers);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.size() > 5000);
    // These exact amounts hold as long as no earlier test has spent from this account.
    QCOMPARE(scrapeMinimal(balancePattern, page.text), QStringLiteral("88.00"));
    QCOMPARE(scrapeMinimal(pointsPattern, page.text), QStringLiteral("560"));
}

// Writes the cart the way the page script would, as three cookies. For 3 shares of code 501 in a
// period of 100, the data cookie holds 1|3|501,100,3 and the selection cookie 501|3, both
// percent-encoded. The uid is part of the data cookie's name, so the cart belongs to one account.
void YygSitesTest::putCart(SiteBrowser &browser, const QString &uid, const QString &account,
                           int quantity, const QString &codeId, const QString &total)
{
    const QString cart = url("YygCart", "/");
    QNetworkCookie name("_uName", account.toUtf8());
    QNetworkCookie data("_CartData_" + uid.toUtf8(), percent(QStringLiteral("1|%1|%2,%3,%4")
                                                                 .arg(quantity)
                                                                 .arg(codeId, total)
                                                                 .arg(quantity)
                                                                 .toUtf8()));
    QNetworkCookie selected("_CartDataSel",
                            percent(QStringLiteral("%1|%2").arg(codeId).arg(quantity).toUtf8()));
    // The loop takes each cookie by value because the elements of an initializer list are const,
    // and the domain still has to be set before the cookie is stored.
    for (QNetworkCookie cookie : {name, data, selected}) {
        cookie.setDomain(QUrl(cart).host());
        browser.setCookie(cookie, cart);
    }
}

// Expects the cart cookies to be in place already. It opens the payment page first, ignoring the
// reply, and then sends the payment itself from that page as referer, which is the order a visitor
// would follow.
QJsonObject YygSitesTest::pay(SiteBrowser &browser, bool withPoints, int quantity)
{
    const Headers pageHeaders =
        yygHeaders("YygCart", url("YygCart", "/CartList.do")) +
        Headers{{"Content-Type", "application/x-javascript; charset=utf-8"}};
    browser.get(url("YygCart", "/payment.do"), pageHeaders);
    const qint64 t = now();
    // Paying with points sends 100 for each share, so 2 shares give 200. Otherwise the string
    // brings a second parameter along, and the query reads integral=0&isBalance=1.
    const QString integral =
        withPoints ? QString::number(quantity * 100) : QStringLiteral("0&isBalance=1");
    // payMoney is 1 whatever the quantity. The balance row buys 3 shares and must lose 3 yuan, so
    // the charge follows the cart and not this parameter.
    const Page reply = browser.get(
        url("YygTrade", "/JPData/API.ashx?action=UserPay&device=0&integral=" + integral +
                            "&payMoney=1&checkSN=&fun=jQuery" + QString::number(t - 9) + "&_" +
                            QString::number(t)),
        yygHeaders("YygTrade", url("YygCart", "/payment.do")) +
            Headers{{"Content-Type", "application/x-javascript; charset=utf-8"}});
    // The marker object has no state member, so callers that read it with a default of -1 fail
    // their comparison.
    if (!reply.text.startsWith(QStringLiteral("jQuery")))
        return QJsonObject{{"not jsonp", reply.text}};
    return jsonpPayload(reply.text);
}

void YygSitesTest::payment_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("withCart");
    QTest::addColumn<bool>("withPoints");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("balanceDrop"); // yuan
    QTest::addColumn<int>("pointsDrop");
    // One share costs 1 yuan or 100 points, hence the drops of 3 yuan here and 200 points in the
    // next row. The rows with a nonzero state must leave both balances untouched.
    QTest::newRow("balance") << rich << true << true << false << 3 << 0 << 3 << 0;
    QTest::newRow("福分") << rich << true << true << true << 2 << 0 << 0 << 200;
    QTest::newRow("not signed in") << rich << false << true << false << 1 << 10 << 0 << 0;
    QTest::newRow("empty cart") << rich << true << false << false << 1 << 1 << 0 << 0;
    // The account has money enough for 501 shares, so it is the size of the payment that brings
    // state 3.
    QTest::newRow("payment password") << rich << true << true << false << 501 << 3 << 0 << 0;
    // 6 shares need 600 points and the account has 560.
    QTest::newRow("not enough 福分") << other << true << true << true << 6 << 2 << 0 << 0;
}

void YygSitesTest::payment()
{
    QFETCH(QString, account);
    QFETCH(bool, signedIn);
    QFETCH(bool, withCart);
    QFETCH(bool, withPoints);
    QFETCH(int, quantity);
    QFETCH(int, state);
    QFETCH(int, balanceDrop);
    QFETCH(int, pointsDrop);
    const SeededAccount seeded = m_accounts.value(account);
    SiteBrowser browser(m_hosts);
    // A second session of the same account, so the balances can be read even in the row where the
    // buying browser is not signed in.
    SiteBrowser observer(m_hosts);
    userLogin(observer, account, seeded.password);
    const QJsonObject before = loginInfo(observer);

    if (signedIn)
        userLogin(browser, account, seeded.password);
    // The row with 501 shares needs goods whose period is at least that large, so 600 is asked
    // for; the small rows do with 50.
    const QString goods = yygGoods(quantity > 100 ? 600 : 50);
    QVERIFY(!goods.isEmpty());
    // The cart names the code of the current period, which changes whenever a new period opens, so
    // it is read just before the purchase.
    const QJsonObject current =
        watch(browser, goods).value("listItems").toArray().first().toObject();
    if (withCart)
        putCart(browser, seeded.uid, account, quantity,
                QString::number(current.value("codeID").toInt()),
                QString::number(current.value("codeQuantity").toInt()));
    const QJsonObject reply = pay(browser, withPoints, quantity);
    QCOMPARE(reply.value("state").toInt(-1), state);

    const QJsonObject after = loginInfo(observer);
    const double moneyDrop = before.value("userMoney").toString().toDouble() -
                             after.value("userMoney").toString().toDouble();
    // Both amounts are parsed from strings into doubles, and rounding removes the small residue of
    // the subtraction.
    QCOMPARE(qRound(moneyDrop), balanceDrop);
    QCOMPARE(before.value("userPoints").toInt() - after.value("userPoints").toInt(), pointsDrop);
}

void YygSitesTest::paymentShowsInRecords()
{
    const SeededAccount seeded = m_accounts.value(rich);
    SiteBrowser browser(m_hosts);
    userLogin(browser, rich, seeded.password);
    const QString goods = yygGoods(50);
    const QJsonObject current =
        watch(browser, goods).value("listItems").toArray().first().toObject();
    putCart(browser, seeded.uid, rich, 4, QString::number(current.value("codeID").toInt()),
            QString::number(current.value("codeQuantity").toInt()));
    QCOMPARE(pay(browser, false, 4).value("state").toInt(-1), 0);

    const qint64 n = now();
    const Page page = browser.get(
        url("YygMember", "/JPData?action=getMemberCenterBuyMessage&FIdx=1&EIdx=5&state=-1"
                         "&region=1m&beginTime=&endTime=&keyWords=&isCount=1&fun=jsonp" +
                             QString::number(n - 9) + "&_=" + QString::number(n)),
        yygHeaders("YygMember", url("YygMember", "/UserBuyList.do")));
    const QJsonObject reply = jsonpPayload(page.text);
    const QJsonArray items = reply.value("str").toObject().value("listItems").toArray();
    QVERIFY(!items.isEmpty());
    QVERIFY(items.size() <= 5);
    // The list runs newest first, so the purchase just made has to be at the top.
    const QJsonObject newest = items.first().toObject();
    QCOMPARE(newest.value("goodsID").toString(), goods);
    // At least 4, not exactly 4, since the payment rows may already have bought the same goods for
    // this account.
    QVERIFY(newest.value("buyNum").toString().toInt() >= 4);
    QVERIFY(newest.value("codePeriod").toString().toInt() >=
            current.value("codePeriod").toString().toInt());
    for (const char *key : {"userName", "goodsName", "codeRTime", "codePrice"})
        QVERIFY2(newest.value(key).isString(), key);
    QVERIFY(!newest.value("goodsName").toString().isEmpty());
}

void YygSitesTest::memberListsWindows()
{
    const SeededAccount seeded = m_accounts.value(buyer);
    SiteBrowser browser(m_hosts);
    // The bounds are record numbers counted from 1. This list sits inside the str member, while
    // the one from winList is at the top level of the payload, so the two are unpacked
    // differently.
    auto buyList = [&](int first, int last) {
        const qint64 n = now();
        return jsonpPayload(
            browser
                .get(url("YygMember",
                         QStringLiteral("/JPData?action=getMemberCenterBuyMessage&FIdx=%1&EIdx=%2"
                                        "&state=-1&region=1m&beginTime=&endTime=&keyWords="
                                        "&isCount=1&fun=jsonp%3&_=%4")
                             .arg(first)
                             .arg(last)
                             .arg(n - 9)
                             .arg(n)),
                     yygHeaders("YygMember", url("YygMember", "/UserBuyList.do")))
                .text);
    };
    auto winList = [&](int first, int last) {
        const qint64 n = now();
        return jsonpPayload(
            browser
                .get(url("YygMobileWeb",
                         QStringLiteral("/JPData?action=getMemberCenterUserWinList&FIdx=%1&EIdx=%2"
                                        "&orderState=0&region=1m&beginTime=&endTime=&OrderType=-1"
                                        "&isStat=0&isCount=1&fun=jsonp%3&_=%4")
                             .arg(first)
                             .arg(last)
                             .arg(n - 9)
                             .arg(n)),
                     yygHeaders("YygMobileWeb", url("YygMobileWeb", "/member/orderlist.do")))
                .text);
    };
    // Without a session neither reply may contain a list.
    QVERIFY(!buyList(1, 5).contains("str"));
    QVERIFY(!winList(1, 20).contains("listItems"));

    userLogin(browser, buyer, seeded.password);
    const QJsonObject first = buyList(1, 5);
    const QJsonArray five = first.value("str").toObject().value("listItems").toArray();
    QCOMPARE(five.size(), 5);
    const int total = first.value("str").toObject().value("totalCount").toInt();
    QVERIFY(total >= 5);
    // Past the end the reply has no list at all.
    QVERIFY(!buyList(total + 1, total + 21).contains("str"));
    // Record 2 is index 1 of the first window. The comparison relies on the list standing still
    // between requests, which the stopped clock provides.
    QCOMPARE(buyList(2, 2).value("str").toObject().value("listItems").toArray().first(),
             five.at(1));
    // Both bounds are inclusive: windows sharing a bound share that record.
    const QJsonArray middle = buyList(2, 4).value("str").toObject().value("listItems").toArray();
    // The window from 2 to 4 holds three records, at indexes 1, 2 and 3.
    QCOMPARE(middle, (QJsonArray{five.at(1), five.at(2), five.at(3)}));
    QCOMPARE(buyList(4, 5).value("str").toObject().value("listItems").toArray(),
             (QJsonArray{five.at(3), five.at(4)}));

    const QJsonObject wins = winList(1, 20);
    QVERIFY(wins.value("listItems").isArray());
    for (const QJsonValue &v : wins.value("listItems").toArray()) {
        const QJsonObject o = v.toObject();
        for (const char *key :
             {"codePeriod", "buyNum", "goodsName", "goodsID", "codeRTime", "codePrice"})
            QVERIFY2(o.value(key).isString() && !o.value(key).toString().isEmpty(), key);
    }
    // A missing list and an empty one both convert to an array of size 0, so either form is
    // accepted past the end.
    QCOMPARE(winList(1000, 1020).value("listItems").toArray().size(), 0);
    const QJsonArray allWins = wins.value("listItems").toArray();
    const int winCount = wins.value("totalCount").toInt();
    // The window has room for 20, so 7 wins give 7 entries and 25 give 20.
    QCOMPARE(allWins.size(), std::min(winCount, 20));
    // How many wins the seeded account has is not fixed here, so the inner windows are compared
    // just when there are three to compare.
    if (allWins.size() >= 3) {
        QCOMPARE(winList(2, 3).value("listItems").toArray(),
                 (QJsonArray{allWins.at(1), allWins.at(2)}));
        QCOMPARE(winList(3, 3).value("listItems").toArray(), QJsonArray{allWins.at(2)});
    }
    // A window whose end lies before its start has to be reported as an error. A missing code
    // would read as 0 and fail.
    QCOMPARE(winList(3, 2).value("code").toInt(), -1);
}

void YygSitesTest::userHomePage()
{
    SiteBrowser browser(m_hosts);
    userLogin(browser, buyer, m_accounts.value(buyer).password);
    // The home page is addressed by userWeb, not by the user id, so the value is taken from the
    // login info of the signed-in session.
    const QString web = loginInfo(browser).value("userWeb").toString();
    const Page home = browser.get(url("YygUserHome", "/" + web));
    QCOMPARE(home.status, 200);
    QVERIFY(home.text.contains(m_accounts.value(buyer).nickname));
    QCOMPARE(browser.get(url("YygUserHome", "/1")).status, 404);
}

void YygSitesTest::purchaseCanWin()
{
    // The smallest goods, emptied by a sell-out: buying its whole new period makes the
    // account the owner of every share, so the draw must name it.
    qint64 goods = 0;
    // Larger than any real total. If no goods of platform 2 were listed it would stay at
    // 1073741824 and fail the limit below.
    int smallest = 1 << 30;
    for (const QJsonValue &v : admin(QStringLiteral("/admin/goods")).value("goods").toArray()) {
        const QJsonObject g = v.toObject();
        if (g.value("platform").toInt() == 2 && g.value("total").toInt() < smallest) {
            smallest = g.value("total").toInt();
            goods = qint64(g.value("id").toDouble());
        }
    }
    // Keeps the purchase under the 501 shares that bring the payment password state, and within
    // the balance left after the earlier purchases.
    QVERIFY(smallest <= 500);
    QCOMPARE(admin("/admin/sellout", "goods=" + QByteArray::number(goods) + "&draw=1")
                 .value("status")
                 .toInt(-1),
             0);
    const SeededAccount seeded = m_accounts.value(rich);
    SiteBrowser browser(m_hosts);
    userLogin(browser, rich, seeded.password);
    const QJsonObject current =
        watch(browser, QString::number(goods)).value("listItems").toArray().first().toObject();
    // The sell-out must have opened an untouched period. With even one share sold, the account
    // could not buy all of them and the draw could name someone else.
    QCOMPARE(current.value("codeSales").toInt(), 0);
    // The quantity equals the size of the period, so this one payment sells it out.
    putCart(browser, seeded.uid, rich, smallest, QString::number(current.value("codeID").toInt()),
            QString::number(smallest));
    QCOMPARE(pay(browser, false, smallest).value("state").toInt(-1), 0);
    // The content of the form is not used here; passing one makes admin() send a POST. At least
    // one period must be drawn, and the win list is read after that.
    QVERIFY(admin("/admin/draw", "x=1").value("drawn").toInt() >= 1);

    const qint64 n = now();
    const QJsonObject wins = jsonpPayload(
        browser
            .get(url("YygMobileWeb", "/JPData?action=getMemberCenterUserWinList&FIdx=1&EIdx=5"
                                     "&orderState=0&region=1m&beginTime=&endTime=&OrderType=-1"
                                     "&isStat=0&isCount=1&fun=jsonp" +
                                         QString::number(n - 9) + "&_=" + QString::number(n)),
                 yygHeaders("YygMobileWeb", url("YygMobileWeb", "/member/orderlist.do")))
            .text);
    const QJsonObject newest = wins.value("listItems").toArray().first().toObject();
    QCOMPARE(newest.value("goodsID").toString(), QString::number(goods));
    QCOMPARE(newest.value("codePeriod").toString(), current.value("codePeriod").toString());
    // Exact this time, because the period was empty before the purchase and the account bought
    // every share in one go.
    QCOMPARE(newest.value("buyNum").toString(), QString::number(smallest));
}

// The guiless main creates a QCoreApplication, so no display is needed; decoding the avatar with
// QImage works without one.
QTEST_GUILESS_MAIN(YygSitesTest)
#include "tst_yyg_sites.moc"
