// The NetEase platform sites of Mirasim driven as a browser would: passport sign-in, the
// picture-code challenge, profile, detail pages, balance, the purchase chain and records.
// Pages are read with the patterns and QRegExp semantics the client uses.
#include "SiteBrowser.h"

#include "tests/support/MirasimProcess.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

// Purchases are paid from this account, so its balance and red packets change while the tests run.
const QString richAccount = QStringLiteral("qingfeng2016@mira163.test");
// This account's profile withholds the nickname until a picture code has been answered.
const QString challengeAccount = QStringLiteral("beipiao_aqiang@mira163.test");
const QString plainAccount = QStringLiteral("juzi_soda@mira163.test");
const QByteArray loginToken = "3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657";
const QByteArray desktopAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, like Gecko) "
    "Chrome/14.0.835.202 Safari/535.1";

// The client's patterns.
const QString titlePattern = QStringLiteral(".+<title>(.+)</title>.+");
// The leading and trailing ".+" demand some text on both sides of the element. QRegExp's dot also
// matches line breaks, so one pattern can span a whole page.
const QString hintPattern = QStringLiteral(".+<div class=\"info\" id=\"eHint\">(.+)</div>.+");
const QString nicknamePattern =
    QStringLiteral(".*<span\\s*class=\"txt\"\\s*pro=\"nickname\">(.+)</span>");
const QString avatarPattern = QStringLiteral(".*<img\\s*pro=\"avatar\".+src=\"(.+)\">.*");
const QString cidPattern = QStringLiteral(".*cid : '(.+)',.*");
// The value is an unquoted number, so the capture is delimited by the next comma instead of a
// quote.
const QString periodPattern = QStringLiteral(".+period\\s:\\s(.+),");
const QString gnamePattern = QStringLiteral(".+gname\\s*:\\s*'(.+)',");
// The label is part of the pattern and only what follows it is captured. Callers trim the result
// before converting it to a number.
const QString pricePattern =
    QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>");
const QString remainPattern =
    QStringLiteral(".+<div\\s*class=\"m-detail-main-one-remain\">剩余人次(.+)</div>");
const QString totalTimesPattern = QStringLiteral(".+totalTimes\\s*:\\s*(.+),");

// Varies the "t" parameter between requests. The result lies between 1460000000 and 1469999998,
// which fits an int; a clock value of 100000000 ms leaves a remainder of 10 and gives 1460000010.
int randomCacheNumber()
{
    return 1460000000 + int(QDateTime::currentMSecsSinceEpoch() % 9999999);
}

} // namespace

// Runs every test but the last against one simulator process, so purchases and sold-out goods made
// by one test are still there for the next. Each test uses its own SiteBrowser and therefore
// starts signed out. Expected values come from the seeded accounts or from the admin interface,
// and are compared with what the site's pages show.
class NeteaseSitesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before all other slots and skips the tests if it fails, so they can rely
    // on m_hosts and m_accounts being filled.
    void initTestCase();
    void refusedLogin_data();
    void refusedLogin();
    void loginReadsProfileAndAvatar_data();
    void loginReadsProfileAndAvatar();
    void pagesNeedASession();
    void challengeFlow();
    void detailPage();
    void detailPageOfUnknownGoodsRedirectsToRoot_data();
    void detailPageOfUnknownGoodsRedirectsToRoot();
    void detailPageWhileDrawing();
    // Must stay ahead of purchaseChain. Qt Test runs the slots in declaration order, and this test
    // expects the seeded balance before anything has been spent.
    void balanceAndRedPackets();
    void purchaseChain_data();
    void purchaseChain();
    void resultPageWithoutPurchaseFails();
    void recordsNeedTheToken();
    void winRecordTotalIsTheWinnersShares();
    void followUpAddress_data();
    void followUpAddress();
    void resetSignsEverybodyOut();

private:
    // Leaves the session in the jar of `browser`. A null `next` selects the site's root as
    // follow-up address.
    Page login(SiteBrowser &browser, const QString &account, const QString &password,
               const QByteArray &next = QByteArray());
    QString web(const QString &path) const
    {
        return m_hosts.url(QStringLiteral("NeteaseWeb"), path);
    }
    QString passport(const QString &path) const
    {
        return m_hosts.url(QStringLiteral("NeteasePassport"), path);
    }
    // The header set for ordinary page and JSON requests; calls that need a referer or content
    // type build their own list.
    Headers legacy() const { return {{"User-Agent", desktopAgent}}; }
    // Asks the simulator's admin interface, with GET when `form` is null and with POST otherwise.
    QJsonObject admin(const QString &path, const QByteArray &form = QByteArray());
    // One NetEase goods as the admin interface lists it. An id of 0 means no goods, which
    // purchaseChain uses to notice that its search found nothing.
    struct GoodsRow
    {
        qint64 id = 0;
        QString name;
        int total = 0;
        int unit = 1;
    };
    QList<GoodsRow> neteaseGoods();

    // Shared by the tests through m_hosts. Its passwords must not change while m_accounts is in
    // use, which is why the reset test starts another process.
    MirasimProcess m_sim;
    SimHosts m_hosts;
    QMap<QString, SeededAccount> m_accounts;
};

void NeteaseSitesTest::initTestCase()
{
    // The clock stands still: no period sells out or is drawn while a test reads its page.
    QVERIFY2(m_sim.start(11, {QStringLiteral("--speed"), QStringLiteral("0")}),
             qPrintable(m_sim.errorText()));
    m_hosts = SimHosts::read(m_sim.hostsFile());
    QVERIFY(!m_hosts.url(QStringLiteral("NeteaseWeb")).isEmpty());
    SiteBrowser vendor(m_hosts);
    m_accounts = seededAccounts(vendor, m_hosts, 1);
    QVERIFY(m_accounts.contains(richAccount));
    QVERIFY(m_accounts.contains(challengeAccount));
}

Page NeteaseSitesTest::login(SiteBrowser &browser, const QString &account, const QString &password,
                             const QByteArray &next)
{
    const QByteArray root = web(QStringLiteral("/")).toUtf8();
    const QByteArray body =
        "username=" + typed(account) + "&password=" + typed(password) + "&token=" + loginToken +
        "&product=mail163&url=" + (next.isNull() ? root : typed(QString::fromUtf8(next))) +
        "&savelogin=0&isNTES=false&thirdPartyUrl=[object+Object]&token=&t=" +
        QByteArray::number(randomCacheNumber());
    // The answer is returned unchecked, because some tests expect a refusal. Host is sent with its
    // port, taken from the passport address.
    return browser.post(passport(QStringLiteral("/logins.jsp")), body,
                        {{"Referer", root},
                         {"Host", QUrl(passport(QString())).authority().toUtf8()},
                         {"User-Agent", desktopAgent}});
}

QJsonObject NeteaseSitesTest::admin(const QString &path, const QByteArray &form)
{
    // A browser of its own keeps admin calls from touching the cookies of the session under test.
    SiteBrowser browser(m_hosts);
    const Page page = form.isNull() ? browser.get(m_hosts.admin + path)
                                    : browser.post(m_hosts.admin + path, form);
    return jsonObject(page.body);
}

QList<NeteaseSitesTest::GoodsRow> NeteaseSitesTest::neteaseGoods()
{
    QList<GoodsRow> out;
    for (const QJsonValue &v : admin(QStringLiteral("/admin/goods")).value("goods").toArray()) {
        const QJsonObject g = v.toObject();
        // The admin list mixes platforms; only rows of platform 1 are kept. The id goes through a
        // double because toInt() would fail on ids beyond the int range, and a double holds whole
        // numbers exactly up to 2^53.
        if (g.value("platform").toInt() == 1)
            out.append({qint64(g.value("id").toDouble()), g.value("name").toString(),
                        g.value("total").toInt(), g.value("unit").toInt()});
    }
    return out;
}

void NeteaseSitesTest::refusedLogin_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hint");
    // A wrong password and an unknown account must give the same hint, so the page does not tell
    // which of the two was wrong.
    QTest::newRow("wrong password")
        << richAccount << QStringLiteral("not-the-password") << QStringLiteral("帐号或密码错误");
    QTest::newRow("unknown account")
        << QStringLiteral("nobody@mira163.test") << QStringLiteral("whatever1")
        << QStringLiteral("帐号或密码错误");
    // An empty field has its own hint, and the account in this row exists, so the hint can only
    // come from the missing password.
    QTest::newRow("empty password") << richAccount << QString() << QStringLiteral("请输入密码");
    QTest::newRow("empty account")
        << QString() << QStringLiteral("x") << QStringLiteral("请输入帐号");
}

void NeteaseSitesTest::refusedLogin()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, hint);
    SiteBrowser browser(m_hosts);
    const Page page = login(browser, account, password);
    // A refusal is an ordinary page with status 200. Only its title, its hint and the missing
    // session cookie set it apart from a success.
    QCOMPARE(page.status, 200);
    QVERIFY(scrapeGreedy(titlePattern, page.text) != QStringLiteral("跳转提示"));
    QCOMPARE(scrapeMinimal(hintPattern, page.text), hint);
    QVERIFY(browser.cookieStartingWith(QStringLiteral("OTOKEN")).isEmpty());
    // Without a session the profile is not shown.
    QVERIFY(scrapeMinimal(cidPattern, browser.get(web("/user/index.do"), legacy()).text).isEmpty());
}

void NeteaseSitesTest::loginReadsProfileAndAvatar_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("role");
    // Both rows sign in through the same passport and differ in the site that shows the profile,
    // so the mobile row checks that one sign-in also counts there.
    QTest::newRow("main web") << richAccount << QStringLiteral("NeteaseWeb");
    QTest::newRow("mobile web") << plainAccount << QStringLiteral("NeteaseMobileWeb");
}

void NeteaseSitesTest::loginReadsProfileAndAvatar()
{
    QFETCH(QString, account);
    QFETCH(QString, role);
    // An account missing from the seeds would give empty strings here, and the sign-in below would
    // then be refused.
    const SeededAccount seeded = m_accounts.value(account);
    SiteBrowser browser(m_hosts);
    const Page done = login(browser, account, seeded.password);
    QCOMPARE(scrapeGreedy(titlePattern, done.text), QStringLiteral("跳转提示"));
    // The cookie is found by its prefix, so the rest of its name may vary. Later tests pass its
    // value as the "token" parameter.
    QVERIFY(browser.cookieStartingWith(QStringLiteral("OTOKEN")).size() >= 16);

    const Page profile = browser.get(m_hosts.url(role, "/user/index.do"), legacy());
    QCOMPARE(profile.status, 200);
    QVERIFY2(profile.body.size() > 10000, "a page with its real surroundings");
    QCOMPARE(scrapeMinimal(nicknamePattern, profile.text), seeded.nickname);
    QCOMPARE(scrapeMinimal(cidPattern, profile.text), seeded.uid);
    // Holds the picture's full address, which is compared with the seeded one and then fetched as
    // it stands.
    const QString avatar = scrapeMinimal(avatarPattern, profile.text);
    QCOMPARE(avatar, seeded.avatar);

    // A second browser without cookies shows that the avatar can be loaded without a session.
    SiteBrowser plain(m_hosts);
    const Page picture = plain.get(avatar);
    QCOMPARE(picture.status, 200);
    const QImage image = QImage::fromData(picture.body);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 40);
}

void NeteaseSitesTest::pagesNeedASession()
{
    SiteBrowser browser(m_hosts);
    // These are pages meant for a person, so a missing session answers with a redirect to the
    // passport. The browser does not follow it, which lets the test see the 302 itself.
    for (const QString &path : {QStringLiteral("/user/index.do"),
                                QStringLiteral("/cart/index.do?gid=1&num=1&period=1&regularBuy=1"),
                                QStringLiteral("/newpay/order/info.do"),
                                QStringLiteral("/cashier/order/info.do?orderId=1")}) {
        const Page page = browser.get(web(path), legacy());
        QCOMPARE(page.status, 302);
        QVERIFY2(page.location.startsWith(passport(QString())), qPrintable(page.location));
    }
    // The JSON service reports the missing session inside its body. The code must be non-zero, and
    // since an unreadable body would read as 0, this also proves that real JSON came back.
    const Page money =
        browser.get(web("/cashier/money/query.do?pid=1&ver=0.0.1&token=&t=1"), legacy());
    QVERIFY(jsonObject(money.body).value("code").toInt() != 0);
    QVERIFY(!jsonObject(money.body).contains("result"));
}

// Walks an account from a restricted profile to a full one. It signs in, spoils one picture with a
// wrong answer, solves a second one, opens the address it gets back and signs in again. The order
// counts, because a picture accepts a single answer.
void NeteaseSitesTest::challengeFlow()
{
    const SeededAccount seeded = m_accounts.value(challengeAccount);
    SiteBrowser browser(m_hosts);
    QCOMPARE(scrapeGreedy(titlePattern, login(browser, challengeAccount, seeded.password).text),
             QStringLiteral("跳转提示"));
    // Signed in, but the profile shows the user id without a nickname until the code is answered.
    Page profile = browser.get(web("/user/index.do"), legacy());
    QCOMPARE(scrapeMinimal(cidPattern, profile.text), seeded.uid);
    QVERIFY(scrapeMinimal(nicknamePattern, profile.text).isEmpty());

    // Each call asks for a new picture id. The id links the three services: it selects the image,
    // the answer the admin interface reveals, and the check.
    auto newId = [&] {
        const Page id = browser.get(passport("/services/getid"), {{"Content-Type", "text"}});
        return id.text;
    };
    QString id = newId();
    QCOMPARE(id.size(), 32);
    const Page picture =
        browser.get(passport("/services/getimg?id=" + id), {{"Content-Type", "text"}});
    const QImage image = QImage::fromData(picture.body);
    QCOMPARE(image.size(), QSize(160, 50));

    // The admin interface stands in for a person reading the picture. Looking the code up does not
    // use the picture up, as the second round below succeeds after the same lookup.
    const QString code = admin("/admin/netease/challenge?id=" + id).value("code").toString();
    QCOMPARE(code.size(), 5);
    QString wrong = code;
    // Changes the first character to one that differs from it, so "AB12C" becomes "BB12C" and
    // "KB12C" becomes "AB12C". The length stays valid, so the refusal is about the content.
    wrong[0] = code[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Returns the raw answer text: a bare code on refusal, or "200" and an address on two lines on
    // success.
    auto check = [&](const QString &typedCode, const QString &challengeId) {
        return browser
            .get(passport(
                     "/services/checkcode?filledVerifyID=" + QString::fromUtf8(typed(typedCode)) +
                     "&sysVerifyID=" + challengeId + "&isLoginException=1"),
                 {{"User-Agent", desktopAgent}, {"Content-Type", "text/html"}})
            .text;
    };
    // The wrong answer has to come first. It spends the picture, which is what makes the correct
    // code fail with 401 in the next check.
    QCOMPARE(check(wrong, id), QStringLiteral("461"));
    // An answered (or unknown) picture asks for a new one.
    QCOMPARE(check(code, id), QStringLiteral("401"));
    // This id has the same length as a real one but was not handed out by the service.
    QCOMPARE(check(code, QStringLiteral("0123456789abcdef0123456789abcdef")),
             QStringLiteral("401"));

    // The first picture is spent, so the successful round needs a fresh id and its own code.
    id = newId();
    const QString right = admin("/admin/netease/challenge?id=" + id).value("code").toString();
    // The code is sent in lower case to show that case does not matter. Splitting "200\naddress"
    // must give exactly two parts, so a trailing line break would fail the test.
    const QStringList answer = check(right.toLower(), id).split(QLatin1Char('\n'));
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer[0], QStringLiteral("200"));
    QVERIFY(answer[1].startsWith(passport(QString())));
    // The address from the answer is opened in the same browser, so any cookies it sets reach the
    // session that signs in next.
    QCOMPARE(browser.get(answer[1], {{"Content-Type", "text"}}).status, 200);

    QCOMPARE(scrapeGreedy(titlePattern, login(browser, challengeAccount, seeded.password).text),
             QStringLiteral("跳转提示"));
    profile = browser.get(web("/user/index.do"), legacy());
    QCOMPARE(scrapeMinimal(nicknamePattern, profile.text), seeded.nickname);
    QCOMPARE(scrapeMinimal(cidPattern, profile.text), seeded.uid);
}

void NeteaseSitesTest::detailPage()
{
    const QList<GoodsRow> all = neteaseGoods();
    QVERIFY(all.size() >= 20);
    // Goods with no period being drawn: for a while after a sell-out the page shows the draw
    // and no price (detailPageWhileDrawing), and the clock stands still here.
    QSet<qint64> drawing;
    for (const QJsonValue &v :
         admin(QStringLiteral("/admin/periods?platform=1&state=1")).value("periods").toArray())
        drawing.insert(qint64(v.toObject().value("goods").toDouble()));
    QList<GoodsRow> goods;
    for (const GoodsRow &g : all)
        if (!drawing.contains(g.id) && goods.size() < 5)
            goods << g;
    QCOMPARE(goods.size(), 5);
    SiteBrowser browser(m_hosts);
    for (const GoodsRow &g : goods) {
        const Page page = browser.get(web(QStringLiteral("/detail/%1.html").arg(g.id)), legacy());
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.size() > 10000);
        const QString period = scrapeMinimal(periodPattern, page.text);
        QVERIFY2(period.toLongLong() > 0, qPrintable(period));
        QCOMPARE(scrapeMinimal(gnamePattern, page.text), g.name);
        const QString total = scrapeMinimal(pricePattern, page.text).trimmed();
        QCOMPARE(total.toInt(), g.total);
        bool ok = false;
        const int remain = scrapeMinimal(remainPattern, page.text).trimmed().toInt(&ok);
        QVERIFY(ok);
        QVERIFY(remain >= 1 && remain <= g.total);
        QCOMPARE(scrapeMinimal(totalTimesPattern, page.text).trimmed().toInt(), g.total);
    }
}

void NeteaseSitesTest::detailPageOfUnknownGoodsRedirectsToRoot_data()
{
    QTest::addColumn<QString>("gid");
    QTest::newRow("unknown number") << QStringLiteral("99999999");
    QTest::newRow("not a number") << QStringLiteral("abc");
    // An empty value is a marker: the test replaces it with the id of a goods from platform 2.
    QTest::newRow("a Yyg goods") << QString();
}

void NeteaseSitesTest::detailPageOfUnknownGoodsRedirectsToRoot()
{
    QFETCH(QString, gid);
    if (gid.isEmpty()) {
        // The loop runs to the end, so the last goods of platform 2 is taken. It exists in the
        // simulator but belongs to another site, so this one must treat it as unknown.
        for (const QJsonValue &v : admin(QStringLiteral("/admin/goods")).value("goods").toArray())
            if (v.toObject().value("platform").toInt() == 2)
                gid = QString::number(qint64(v.toObject().value("id").toDouble()));
    }
    SiteBrowser browser(m_hosts);
    const Page page = browser.get(web("/detail/" + gid + ".html"), legacy());
    QCOMPARE(page.status, 302);
    // Only the end of the address is compared, so the redirect may carry something in front of the
    // root.
    QVERIFY2(page.location.endsWith(web(QStringLiteral("/"))), qPrintable(page.location));
}

void NeteaseSitesTest::detailPageWhileDrawing()
{
    // Selling out changes the shared simulator for good. The last goods is used because the other
    // tests start from the front of the list.
    const GoodsRow g = neteaseGoods().last();
    QCOMPARE(admin("/admin/sellout", "goods=" + QByteArray::number(g.id)).value("status").toInt(),
             0);
    SiteBrowser browser(m_hosts);
    const Page page = browser.get(web(QStringLiteral("/detail/%1.html").arg(g.id)), legacy());
    QCOMPARE(page.status, 200);
    QVERIFY(scrapeMinimal(periodPattern, page.text).toLongLong() > 0);
    // The period number is still on the page, but the price and remaining elements are gone. A
    // reader recognises the drawing state by these empty captures.
    QVERIFY(scrapeMinimal(pricePattern, page.text).isEmpty());
    QVERIFY(scrapeMinimal(remainPattern, page.text).isEmpty());
}

void NeteaseSitesTest::balanceAndRedPackets()
{
    const SeededAccount seeded = m_accounts.value(richAccount);
    SiteBrowser browser(m_hosts);
    login(browser, richAccount, seeded.password);
    // The services want the session cookie's value repeated as a parameter, in addition to the
    // cookie the browser sends by itself.
    const QString token = browser.cookieStartingWith(QStringLiteral("OTOKEN"));
    const Page money =
        browser.get(web("/cashier/money/query.do?pid=" + seeded.uid + "&ver=0.0.1&token=" + token +
                        "&t=" + QString::number(randomCacheNumber())),
                    legacy());
    const QJsonObject m = jsonObject(money.body);
    QCOMPARE(m.value("code").toInt(), 0);
    // The seeded amount, which holds only while no purchase has been made from this account.
    QCOMPARE(m.value("result").toObject().value("coinbalance").toInt(), 1288);
    const Page bonus =
        browser.get(web("/bonus/humlist.do?status=1%2C2%2C3%2C4%2C5%2C6%2C7&pageNum=1&pageSize=1"
                        "&limit30d=1&token=" +
                        token + "&t=" + QString::number(randomCacheNumber())),
                    legacy());
    const QJsonObject b = jsonObject(bonus.body);
    QCOMPARE(b.value("code").toInt(), 0);
    // The counter covers all packets, although the request asks for a page of one. purchaseChain
    // watches the same counter drop when a packet is spent.
    QCOMPARE(b.value("result").toObject().value("cntDetail").toObject().value("8").toInt(), 3);
    // Another token than the session's is refused.
    const Page forged = browser.get(
        web("/cashier/money/query.do?pid=" + seeded.uid + "&ver=0.0.1&token=0123&t=1"), legacy());
    QVERIFY(jsonObject(forged.body).value("code").toInt() != 0);
}

void NeteaseSitesTest::purchaseChain_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("redPacket");
    // Both rows cost the balance 2: the first buys 2 shares, and the second buys 7 and has 5 taken
    // off by the packet.
    QTest::newRow("balance") << 2 << false;
    QTest::newRow("red packet") << 7 << true;
}

// Follows one purchase through cart, checks, order, cashier and payment, and then confirms it in
// the balance, the red packets and the records. Each step feeds the next with an id or token
// scraped from the previous answer, so the steps cannot be reordered. Balance and packets are
// measured at the start, because an earlier data row has already spent some.
void NeteaseSitesTest::purchaseChain()
{
    QFETCH(int, quantity);
    QFETCH(bool, redPacket);
    const SeededAccount seeded = m_accounts.value(richAccount);
    SiteBrowser browser(m_hosts);
    login(browser, richAccount, seeded.password);
    const QString token = browser.cookieStartingWith(QStringLiteral("OTOKEN"));
    auto balance = [&] {
        const Page money = browser.get(
            web("/cashier/money/query.do?pid=" + seeded.uid + "&ver=0.0.1&token=" + token + "&t=1"),
            legacy());
        // A missing balance becomes -1, so a failed query trips the check on `before` instead of
        // passing as an empty purse.
        return jsonObject(money.body).value("result").toObject().value("coinbalance").toInt(-1);
    };
    // Returns the number of packets and, if `firstId` is given, stores the id of the first one
    // listed there.
    auto redPackets = [&](QString *firstId) {
        const QJsonObject r =
            jsonObject(
                browser
                    .get(web("/bonus/"
                             "humlist.do?status=1%2C2%2C3%2C4%2C5%2C6%2C7&pageNum=1&pageSize=1"
                             "&limit30d=1&token=" +
                             token + "&t=1"),
                         legacy())
                    .body)
                .value("result")
                .toObject();
        if (firstId)
            *firstId = r.value("list").toArray().first().toObject().value("id").toString();
        return r.value("cntDetail").toObject().value("8").toInt(-1);
    };
    const int before = balance();
    QVERIFY(before > 10);
    QString bonusId;
    const int packetsBefore = redPackets(&bonusId);
    QVERIFY(packetsBefore > 0);
    // The count is needed in both rows, but an empty id tells the confirm step to use no packet.
    if (!redPacket)
        bonusId.clear();
    const int price = quantity - (redPacket ? 5 : 0);

    // A goods of one yuan per share with room for the purchase.
    GoodsRow goods;
    QString period;
    // Takes the first goods that fits. One yuan per share makes the quantity equal to the price
    // before any discount. A sold-out goods shows no remaining figure, which reads as 0 and is
    // skipped.
    for (const GoodsRow &g : neteaseGoods()) {
        const Page detail = browser.get(web(QStringLiteral("/detail/%1.html").arg(g.id)), legacy());
        if (g.unit == 1 && g.total >= 200 &&
            scrapeMinimal(remainPattern, detail.text).trimmed().toInt() > 20) {
            goods = g;
            // The period has to come from the same page as the remaining count, since it names the
            // round the cart request buys into.
            period = scrapeMinimal(periodPattern, detail.text);
            break;
        }
    }
    QVERIFY(goods.id != 0);
    const QByteArray gid = QByteArray::number(goods.id);
    const QByteArray num = QByteArray::number(quantity);
    const QByteArray tok = token.toUtf8();
    auto now = [] { return QByteArray::number(QDateTime::currentSecsSinceEpoch()); };
    // Builds the JSON list for the check service; goods 123 with a quantity of 2 gives
    // [{"dictId":123,"amount":2}].
    auto orderItems = [&](const QByteArray &dictId) {
        return "[{\"dictId\":" + dictId + ",\"amount\":" + num + "}]";
    };

    // A: cart page, B: cart list.
    QCOMPARE(browser
                 .get(web("/cart/index.do?gid=" + gid + "&num=" + num + "&period=" + period +
                          "&regularBuy=1"),
                      legacy())
                 .status,
             200);
    const QJsonObject cart =
        jsonObject(browser.get(web("/cart/get.do?token=" + token + "&t=1"), legacy()).body);
    // Here "result" is itself the list, unlike the record services, where the list sits one level
    // deeper.
    const QJsonArray entries = cart.value("result").toArray();
    QVERIFY(!entries.isEmpty());
    // The cart entry has its own id, different in purpose from the goods id. Update and submit
    // take this one, and the comparison below ties it to the goods just added.
    const QString cartId = entries.first().toObject().value("id").toString();
    QVERIFY(!cartId.isEmpty());
    QCOMPARE(qint64(entries.first().toObject().value("info").toObject().value("gid").toInt()),
             goods.id);
    // C, D, C, E.
    QCOMPARE(jsonObject(browser
                            .post(web("/antiaddi/inf/check.do"),
                                  "token=" + tok + "&t=" + now() +
                                      "&orderItems=" + orderItems(gid) + "&regularBuy=1",
                                  legacy())
                            .body)
                 .value("code")
                 .toInt(),
             0);
    // Sends the same quantity again, as the client does, so the amount stays at `num`.
    QCOMPARE(jsonObject(browser
                            .post(web("/cart/update.do"),
                                  "token=" + tok + "&t=" + now() +
                                      "&regularBuy=1&id=" + cartId.toUtf8() + "&num=" + num,
                                  legacy())
                            .body)
                 .value("code")
                 .toInt(),
             0);
    browser.post(web("/antiaddi/inf/check.do"),
                 "token=" + tok + "&t=" + now() + "&orderItems=" + orderItems(gid) +
                     "&regularBuy=1",
                 legacy());
    // Submitting creates the order that the confirm step works on. Without it the confirmation
    // carries no "result", as resultPageWithoutPurchaseFails shows.
    QCOMPARE(
        jsonObject(browser
                       .post(web("/cart/submit.do"),
                             "token=" + tok + "&t=" + now() + "&id=" + cartId.toUtf8(), legacy())
                       .body)
            .value("code")
            .toInt(),
        0);
    // F, G.
    QCOMPARE(browser.get(web("/newpay/order/info.do"), legacy()).status, 200);
    const QJsonObject confirm =
        jsonObject(browser
                       .post(web("/newpay/order/confirm.do"),
                             "bonusid=" + bonusId.toUtf8() +
                                 "&validCode=&validToken=&token=" + tok + "&t=" + now(),
                             legacy())
                       .body);
    QVERIFY(confirm.contains("result"));
    // Where the confirmation sends the buyer. It is only the first address of a chain.
    QString url = confirm.value("result").toObject().value("url").toString();
    // H: the cashier, through its redirects.
    Page cashier;
    // Redirects are followed by hand, with at most five requests. Each target is used as it
    // stands, so it has to be a full address. Cookies set on the way stay in the jar, and the
    // cashier token is read from there afterwards.
    for (int hop = 0; hop < 5; ++hop) {
        cashier = browser.get(url);
        if (cashier.location.isEmpty())
            break;
        url = cashier.location;
    }
    // `url` is the address that was last reached, so this proves that the chain ended at the
    // cashier.
    QVERIFY2(url.startsWith(web("/cashier/order/info.do")), qPrintable(url));
    // Refers to the text inside `cashier`, which therefore must not be reassigned while the values
    // below are read.
    const QString &page = cashier.text;
    // Values in quotes end at the quote and comma, while bare numbers end at the comma alone and
    // are trimmed.
    const QString payType = scrapeMinimal(".+payType:\\s+'(.+)',", page);
    const QString orderId = scrapeMinimal(".+\\s+orderId\\s*:\\s*'(.+)',", page);
    const QString cpOrderId = scrapeMinimal(".+cpOrderId\\s*:\\s*'(.+)',", page);
    const QString cpid = scrapeMinimal(".+cpid:\\s*'(.+)',", page);
    const QString coin = scrapeMinimal(".+coin\\s*:\\s*(.+),", page).trimmed();
    const QString money = scrapeMinimal(".+money\\s*:\\s*(.+),", page).trimmed();
    const QString payToken = scrapeMinimal(".+payToken\\s*:\\s*'(.+)',", page);
    const QString appType = scrapeMinimal(".+appType\\s*:\\s*'(.+)',", page);
    const QString bankId = scrapeMinimal(".+bankId\\s*:\\s*'(.+)',", page).trimmed();
    const QString createTime = scrapeMinimal(".+createTime\\s*:\\s*(.+),", page).trimmed();
    // The dot also matches line breaks, so a pattern that misses its own end runs on into the next
    // line. A line break in a value reveals that.
    for (const QString &value :
         {payType, orderId, cpOrderId, cpid, coin, money, payToken, appType, bankId, createTime})
        QVERIFY2(!value.isEmpty() && !value.contains(QLatin1Char('\n')), qPrintable(value));
    // The cashier must already show the reduced price: 7 shares with a packet of 5 leave 2.
    QCOMPARE(coin.toInt(), price);
    // The payment uses the cashier's own token, not the session token used up to this point.
    const QString cashierToken = browser.cookieStartingWith(QStringLiteral("CASHIER_TOKEN"));
    QVERIFY(!cashierToken.isEmpty());
    // I: pay.
    const QJsonObject paid =
        jsonObject(browser
                       .post(web("/cashier/order/confirm.do"),
                             ("apptype=" + appType + "&paytype=" + payType + "&orderid=" + orderId +
                              "&cporderid=" + cpOrderId + "&cpid=" + cpid + "&coin=" + coin +
                              "&money=" + money + "&bankid=" + bankId +
                              "&needpayrmb=0&token=" + cashierToken + "&ver=1&t=" + createTime)
                                 .toUtf8(),
                             legacy())
                       .body);
    // The payment sent back the values scraped from the cashier page, including its createTime as
    // "t" and the token from the cookie.
    QCOMPARE(paid.value("code").toInt(), 0);
    // J: the result page.
    const Page result = browser.get(web("/newpay/order/result.do?id=" + cpOrderId), legacy());
    // The result page is addressed by cpOrderId, not orderId. Success is told by this text, since
    // a failed result also has status 200.
    QVERIFY(exactGreedy(QStringLiteral(".+参与成功.+"), result.text));
    QCOMPARE(balance(), before - price);
    // Exactly one packet is spent when one was chosen, and none otherwise.
    QCOMPARE(redPackets(nullptr), packetsBefore - (redPacket ? 1 : 0));

    // The purchase is the newest record.
    const QJsonObject records = jsonObject(
        browser
            .get(
                web("/user/duobaoRecord/get.do?pageNum=1&pageSize=10&totalCnt=0&cid=" + seeded.uid +
                    "&status=9&region=4&token=" + token + "&t=1"),
                {{"Referer", m_hosts.url("NeteaseMobileWeb", "/user/duobaoRecord/get.do").toUtf8()},
                 {"User-Agent", desktopAgent}})
            .body);
    QCOMPARE(records.value("code").toInt(), 0);
    const QJsonArray list = records.value("result").toObject().value("list").toArray();
    QVERIFY(!list.isEmpty());
    // The test relies on the service listing the newest record first.
    const QJsonObject newest = list.first().toObject();
    QCOMPARE(qint64(newest.value("goods").toObject().value("gid").toInt()), goods.id);
    QCOMPARE(newest.value("goods").toObject().value("gname").toString(), goods.name);
    // These are lower bounds, because both data rows search in the same way and may pick the same
    // goods, so a record may hold more than this purchase.
    QVERIFY(newest.value("num").toInt() >= quantity);
    QVERIFY(newest.value("period").toInt() >= period.toInt());
    // Both fields must be JSON strings, as a number or null would read as an empty string.
    QVERIFY(newest.value("luckyCode").isString());
    QVERIFY(newest.value("calcTime").isString());
    QCOMPARE(newest.value("goods").toObject().value("buyUnit").toInt(), 1);

    // Paying the same order twice buys nothing more.
    browser.post(web("/cashier/order/confirm.do"),
                 ("orderid=" + orderId + "&cporderid=" + cpOrderId + "&coin=" + coin +
                  "&token=" + cashierToken)
                     .toUtf8(),
                 legacy());
    QCOMPARE(balance(), before - price);
}

void NeteaseSitesTest::resultPageWithoutPurchaseFails()
{
    SiteBrowser browser(m_hosts);
    login(browser, plainAccount, m_accounts.value(plainAccount).password);
    // The id belongs to no order. The page still answers with status 200 and merely lacks the
    // success text.
    const Page result = browser.get(web("/newpay/order/result.do?id=DB0000"), legacy());
    QCOMPARE(result.status, 200);
    QVERIFY(!exactGreedy(QStringLiteral(".+参与成功.+"), result.text));
    // A confirmation without a submitted order leaves the chain.
    const QString token = browser.cookieStartingWith(QStringLiteral("OTOKEN"));
    const QJsonObject confirm = jsonObject(
        browser
            .post(web("/newpay/order/confirm.do"),
                  "bonusid=&validCode=&validToken=&token=" + token.toUtf8() + "&t=1", legacy())
            .body);
    // The missing "result" leaves the client without a cashier address, so the chain ends here.
    QVERIFY(!confirm.contains("result"));
}

void NeteaseSitesTest::recordsNeedTheToken()
{
    const SeededAccount seeded = m_accounts.value(plainAccount);
    SiteBrowser browser(m_hosts);
    login(browser, plainAccount, seeded.password);
    const QString token = browser.cookieStartingWith(QStringLiteral("OTOKEN"));
    // `%1` takes the user id and `%2` the token. The addresses must not contain escapes such as
    // "%2C", because arg() would read the "%2" in them as a placeholder.
    for (const QString &path : {QStringLiteral("/user/duobaoRecord/get.do?pageNum=1&pageSize=10"
                                               "&totalCnt=0&cid=%1&status=9&region=4&token=%2&t=1"),
                                QStringLiteral("/user/win/get.do?pageNum=1&pageSize=10&totalCnt=0"
                                               "&cid=%1&token=%2&t=1")}) {
        const QJsonObject good =
            jsonObject(browser.get(web(path.arg(seeded.uid, token)), legacy()).body);
        QCOMPARE(good.value("code").toInt(), 0);
        const QJsonArray list = good.value("result").toObject().value("list").toArray();
        // An empty list passes this loop, since an account need not have won anything. The
        // purchase list is checked for content at the end.
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            QVERIFY(o.value("luckyCode").isString());
            QVERIFY(o.value("period").toInt() > 0);
            QVERIFY(o.value("goods").toObject().value("gid").toInt() > 0);
            QVERIFY(!o.value("goods").toObject().value("gname").toString().isEmpty());
        }
        // The same session with an empty token must be refused, so the cookie alone is not enough.
        const QJsonObject noToken =
            jsonObject(browser.get(web(path.arg(seeded.uid, QString())), legacy()).body);
        QVERIFY(noToken.value("code").toInt() != 0);
        QVERIFY(!noToken.contains("result"));
    }
    // Seeded history: the account bought in earlier periods.
    const QJsonObject all = jsonObject(
        browser
            .get(web(QStringLiteral("/user/duobaoRecord/get.do?pageNum=1&pageSize=10&totalCnt=0"
                                    "&cid=%1&status=9&region=4&token=%2&t=1")
                         .arg(seeded.uid, token)),
                 legacy())
            .body);
    QVERIFY(all.value("result").toObject().value("list").toArray().size() > 0);
}

void NeteaseSitesTest::winRecordTotalIsTheWinnersShares()
{
    // The client shows "total" under 购买人次: the winner's own shares, not the period's size.
    QString winner;
    // Takes the first of the two accounts that has a win, trying the richer one first. Which of
    // them has won is decided by the seeded world, so it is looked up and not assumed.
    for (const QString &account : {richAccount, plainAccount})
        for (const QJsonValue &v :
             admin(QStringLiteral("/admin/accounts?platform=1")).value("accounts").toArray())
            if (winner.isEmpty() && v.toObject().value("account").toString() == account &&
                v.toObject().value("wins").toInt() > 0)
                winner = account;
    QVERIFY2(!winner.isEmpty(), "no seeded NetEase account won in this world");
    const SeededAccount seeded = m_accounts.value(winner);
    SiteBrowser browser(m_hosts);
    login(browser, winner, seeded.password);
    const QString token = browser.cookieStartingWith(QStringLiteral("OTOKEN"));
    const QJsonArray list =
        jsonObject(browser
                       .get(web(QStringLiteral("/user/win/get.do?pageNum=1&pageSize=10&totalCnt=0"
                                               "&cid=%1&token=%2&t=1")
                                    .arg(seeded.uid, token)),
                            legacy())
                       .body)
            .value("result")
            .toObject()
            .value("list")
            .toArray();
    QVERIFY(!list.isEmpty());
    for (const QJsonValue &v : list) {
        const QJsonObject won = v.toObject();
        const QString gid = QString::number(won.value("goods").toObject().value("gid").toInt());
        // Stays empty if the admin interface has no such period, and the comparisons below then
        // fail.
        QJsonObject period;
        for (const QJsonValue &p : admin(QStringLiteral("/admin/periods?state=2&goods=") + gid)
                                       .value("periods")
                                       .toArray())
            if (p.toObject().value("period").toDouble() == won.value("period").toDouble())
                period = p.toObject();
        // The admin interface gives the user id as a number and the seeds give it as text, so both
        // are converted before comparing.
        QCOMPARE(period.value("winnerUid").toDouble(), seeded.uid.toDouble());
        // If the winner held 7 of 200 shares, "total" must be 7, while "totalTimes" below must be
        // 200.
        QCOMPARE(won.value("total").toInt(), period.value("winnerCount").toInt());
        QCOMPARE(won.value("goods").toObject().value("totalTimes").toInt(),
                 period.value("total").toInt());
    }
}

void NeteaseSitesTest::followUpAddress_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("kept");

    // Hides the member function web() inside this method, so the name means the bare base address
    // here.
    const QString web = m_hosts.url(QStringLiteral("NeteaseWeb"));
    const QString mobile = m_hosts.url(QStringLiteral("NeteaseMobileWeb"));
    QTest::newRow("own root") << web + "/" << true;
    QTest::newRow("own page") << web + "/user/index.do" << true;
    // The base without a trailing slash is accepted and has to come back unchanged, with no slash
    // added.
    QTest::newRow("own base alone") << web << true;
    QTest::newRow("mobile web") << mobile + "/user/index.do" << true;
    // The text begins with the site's own base, but everything before the "@" is user info and the
    // real host is other.example. A plain prefix comparison would let it through.
    QTest::newRow("user info hides another host") << web + "@other.example/" << false;
    // An added digit turns a port such as 8001 into 80019. This too begins with the site's base,
    // yet it names a different port.
    QTest::newRow("longer port") << web + "9/" << false;
    QTest::newRow("other host") << QStringLiteral("http://other.example/") << false;
}

void NeteaseSitesTest::followUpAddress()
{
    QFETCH(QString, next);
    QFETCH(bool, kept);
    SiteBrowser browser(m_hosts);
    // The sign-in itself succeeds in every row; only the address offered afterwards differs.
    const Page page =
        login(browser, plainAccount, m_accounts.value(plainAccount).password, next.toUtf8());
    QCOMPARE(page.status, 200);
    // Minimal matching ends the capture at the quote that closes the href.
    const QString jump =
        scrapeMinimal(QStringLiteral(".*id=\"jumpLink\" href=\"(.*)\""), page.text);
    // An accepted address must appear exactly as sent, and a rejected one is replaced by the
    // site's root.
    QCOMPARE(jump, kept ? next : web(QStringLiteral("/")));
}

void NeteaseSitesTest::resetSignsEverybodyOut()
{
    // A Mirasim of its own: a reset makes new account passwords.
    MirasimProcess sim;
    QVERIFY2(sim.start(29, {QStringLiteral("--speed"), QStringLiteral("0")}),
             qPrintable(sim.errorText()));
    const SimHosts hosts = SimHosts::read(sim.hostsFile());
    SiteBrowser vendor(hosts);
    // These passwords belong to the second simulator, so m_accounts cannot be used here.
    const QMap<QString, SeededAccount> accounts = seededAccounts(vendor, hosts, 1);
    SiteBrowser browser(hosts);
    const QString root = hosts.url(QStringLiteral("NeteaseWeb"));
    // The form is built by hand because login() takes its addresses from m_hosts, which describes
    // the shared simulator.
    const QByteArray body = "username=" + typed(plainAccount) +
                            "&password=" + typed(accounts.value(plainAccount).password) +
                            "&token=" + loginToken + "&product=mail163&url=" + root.toUtf8() + "/";
    QCOMPARE(browser.post(hosts.url(QStringLiteral("NeteasePassport"), "/logins.jsp"), body).status,
             200);
    // Shows that the session works before the reset, so the redirect afterwards can be put down to
    // the reset.
    QCOMPARE(browser.get(root + "/user/index.do", legacy()).status, 200);

    // A missing status reads as -1, so a reset that gave no usable answer fails here.
    QCOMPARE(sim.adminPost(QStringLiteral("/admin/reset")).value("status").toInt(-1), 0);
    // The browser still holds its cookies, so the redirect means that the server no longer accepts
    // the session.
    const Page after = browser.get(root + "/user/index.do", legacy());
    QCOMPARE(after.status, 302);
    QVERIFY2(after.location.startsWith(hosts.url(QStringLiteral("NeteasePassport"))),
             qPrintable(after.location));
}

// Runs on a QCoreApplication and so needs no display; decoding pictures with QImage works without
// one. The moc include below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(NeteaseSitesTest)
#include "tst_netease_sites.moc"
