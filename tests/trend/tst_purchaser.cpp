// The purchase chains against a loopback server, without widgets: every NetEase
// step's request, the cashier's values, the Yyg cart cookies and payment call,
// the outcomes, and the purchases whose chain breaks (transport error, a
// redirect to a login page, no answer at all).
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "tests/support/FakePlatformPages.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "trend/LedgerRecorder.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Drives a Purchaser through complete purchases against a loopback HTTP server and checks what was
// sent, what was reported and what was recorded. For each test init() starts a new server and
// points the host roles at it; the test then adds routes, and watching() returns a tracker that
// already knows its balance and period, with a purchaser and signal spies on it. After startBuy()
// the QTRY macros run the event loop until the finished signal arrives. A later route for the same
// method and path replaces the earlier one, so tests lay out a working chain first and then spoil
// one step.
Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

// The session token and the cashier token differ, so a search in a body or in the log shows which
// of the two was used. The first sits in the account's cookie from watching(), the second is
// handed out by the cashier page during the chain.
const QByteArray kToken = "otoken-5e1f2a9c7b3d4e60";
const QByteArray kCashierToken = "cashier-9a8b7c6d5e4f3a2b";

// The confirmation step sends these values back, so they reappear in the expected body of
// neteaseChainSteps(): ' B01 ' as bankid=B01 and createTime as t=1797400000123. The text is fixed,
// so coin stays 2 even in tests that buy a quantity of 1.
const QByteArray kCashierPage = "<html><head><script>\n"
                                "var pay = {\n"
                                "  payType: 'coin',\n"
                                "  orderId : 'ORD-20261216-0042',\n"
                                "  cpOrderId : 'CP-77310',\n"
                                "  cpid: 'duobao',\n"
                                "  coin : 2 ,\n"
                                "  money : 0,\n"
                                "  payToken : 'paytok-1f2e3d4c5b6a',\n"
                                "  appType : 'web',\n"
                                "  bankId : ' B01 ',\n"
                                "  createTime : 1797400000123,\n"
                                "  end : 1\n"
                                "};\n</script></head><body>收银台</body></html>";

// Callers pass an absolute URL and may append further headers to the result, as the cashier
// entrance does with Set-Cookie.
ScriptedReply redirectTo(const QString &url)
{
    ScriptedReply reply = ScriptedReply::withStatus(302);
    reply.headers.append({"Location", url.toUtf8()});
    return reply;
}

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

// The server and the ledger directory are replaced before each test and data row, so no request,
// route or ledger row carries over. Trackers and purchasers are not members: they live in a Setup
// local to the test and are gone before cleanup() closes the server.
class TestPurchaser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void neteaseChainSteps();
    void neteaseResultPage_data();
    void neteaseResultPage();
    void neteaseEmptyCartListKeepsGoing();
    void neteaseOrderNotConfirmed();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void yygCartCookiesAndPayment();
    void yygPaymentStates_data();
    void yygPaymentStates();
    void yygBonusPaysWithStartQuantity();
    void brokenChains_data();
    void brokenChains();
    void unansweredRequestIsUnknown();
    void secondPurchaseRefusedWhileOneRuns_data();
    void secondPurchaseRefusedWhileOneRuns();
    void purchaseSurvivesDataManagerReset();
    void stopWatchingKeepsPurchaseCookies_data();
    void stopWatchingKeepsPurchaseCookies();
    void purchaserGoneMidPurchaseFreesTracker();
    void idleManagerRenewedWithTracker();
    void ledgerRowPerPurchase_data();
    void ledgerRowPerPurchase();
    void ledgerKeepsTheRuleThatFired();

private:
    // The order of the fields matters, because they are destroyed from last to first: the spies go
    // before the purchaser, and the purchaser before the tracker whose raw pointer it was given.
    struct Setup
    {
        std::unique_ptr<TrendTracker> tracker;
        std::unique_ptr<Purchaser> purchaser;
        std::unique_ptr<QSignalSpy> starts;
        std::unique_ptr<QSignalSpy> outcomes;
        std::unique_ptr<QSignalSpy> notices;
    };
    // A tracker watching a period of a goods on the server, and its purchaser.
    Setup watching(int type);
    // Call it before startBuy(), and override single steps after it, not before, or the override
    // is lost.
    void routeNeteaseChain(const QByteArray &resultPage);
    // The chain's own requests, without the balance and watch requests.
    QList<RecordedRequest> chainRequests() const;
    int balanceRequests(int type) const;
    static PurchaseOutcome outcome(const QSignalSpy &spy, int index = 0);

    std::unique_ptr<TestHttpServer> m_web;
    std::unique_ptr<QTemporaryDir> m_ledgerDir;
};

// The registration lets a QSignalSpy keep the PurchaseOutcome argument of finished. The log
// handler is installed before the first purchase because several tests read the log back.
void TestPurchaser::initTestCase()
{
    qRegisterMetaType<PurchaseOutcome>();
    LogHandler::install();
}

// The steps depend on each other: the directory is cleaned before the hosts file is written into
// it, and the server must exist before its base URL can be used. The routes here answer the
// balance and watch requests of both platforms; the purchase steps are left to the tests.
void TestPurchaser::init()
{
    TestSupport::cleanWorkingDirectory();
    m_ledgerDir.reset(new QTemporaryDir);
    m_web.reset(new TestHttpServer);
    // A balance of 100 for NetEase, so in refusedBeforeSending() a quantity of 101 is one too
    // many.
    m_web->route("GET", "/cashier/money/query.do",
                 ScriptedReply::json("{\"code\":0,\"result\":{\"coinbalance\":100}}"));
    m_web->route("GET", "/bonus/humlist.do",
                 ScriptedReply::json("{\"code\":0,\"result\":{\"cntDetail\":{\"8\":0}}}"));
    // The Yyg balance is read from this page: 356.50 refuses a quantity of 357, and 300 points pay
    // for three shares at 100 each.
    m_web->route(
        "GET", "/member/",
        ScriptedReply::ok(QStringLiteral("<ul><li>余额 <span class=\"orange\">￥356.50</span></li>"
                                         "<li>可用福分 <span class=\"orange\">300</span></li></ul>")
                              .toUtf8()));
    // The period 301000009 comes back in the first cart URL of the chain.
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail(301000009, 300, 120)));
    // The arguments show up again in the tests as period 8, total 999, sold count 40 and code id
    // 123. The payment call goes to the longer path /JPData/API.ashx, which needs a route of its
    // own.
    m_web->route("GET", "/JPData", ScriptedReply::ok(FakePages::yygWatch(8, 999, 40, 123)));
    const QString web = m_web->baseUrl();
    QMap<HostRole, QString> roles;
    // The roles share one base URL, so tests tell requests apart by path, not by host.
    for (HostRole role : {HostRole::NeteaseWeb, HostRole::YygCart, HostRole::YygTrade,
                          HostRole::YygMobileWeb, HostRole::YygWeixin, HostRole::YygWeb})
        roles.insert(role, web);
    TestSupport::writeHostsIni(roles);
}

// Closing the server also drops its recorded requests and any reply still held back. The ledger
// directory stays until the next init() replaces it.
void TestPurchaser::cleanup()
{
    m_web.reset();
}

// Brings a tracker to the point where a purchase is possible: account and goods set, balance
// loaded, one watch reply received. The purchaser is created after that, and the spies are
// attached before the caller can start anything, so no signal is missed. Works for both types,
// with NetEase treated specially and any other type set up as Yyg.
TestPurchaser::Setup TestPurchaser::watching(int type)
{
    Setup setup;
    setup.tracker = std::make_unique<TrendTracker>();
    TrendTracker *tracker = setup.tracker.get();
    // The user id becomes part of a Yyg cookie name, _CartData_777.
    tracker->setUserID(777);
    auto store = QSharedPointer<NetworkCookie>::create();
    if (type == PlatformType::Netease) {
        // The value of this cookie is what the chain sends as its token parameter.
        QNetworkCookie cookie("OTOKEN_DUOBAO", kToken);
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        store->setCookies({cookie});
    } else {
        QNetworkCookie session("YYG_SESSION", "yyg-session-0f1e2d3c");
        session.setDomain(QStringLiteral("127.0.0.1"));
        session.setPath(QStringLiteral("/"));
        store->setCookies({session});
    }
    tracker->setCookieStore(store);
    tracker->setType(type);
    tracker->setAccountInfo(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
    tracker->setGoodsId(type == PlatformType::Netease ? QStringLiteral("1234")
                                                      : QStringLiteral("25001"));
    tracker->timer()->setInterval(3600 * 1000); // the test ticks by hand
    // A purchase is checked against the balance, so without this wait startBuy() could be refused
    // for lack of money.
    TestSupport::waitFor([&] { return tracker->balance() > 0; });
    tracker->toggleWatch();
    tracker->onUpdateWatch();
    // The period goes into the cart URL, so it must be known. Waiting for the request to end as
    // well keeps a late watch reply from arriving in the middle of the purchase.
    TestSupport::waitFor([&] { return tracker->currentPeriod() > 0 && !tracker->watchInFlight(); });
    setup.purchaser = std::make_unique<Purchaser>(tracker);
    setup.starts = std::make_unique<QSignalSpy>(setup.purchaser.get(), &Purchaser::started);
    setup.outcomes = std::make_unique<QSignalSpy>(setup.purchaser.get(), &Purchaser::finished);
    setup.notices = std::make_unique<QSignalSpy>(setup.purchaser.get(), &Purchaser::notice);
    // The balance and watch requests made so far are forgotten. That is why balanceRequests() can
    // later expect exactly 1, the refresh that follows the outcome.
    m_web->clearRequests();
    return setup;
}

// Sets up a chain in which each step succeeds; the result page is the caller's choice, since its
// text takes part in the outcome. The server does not enforce an order of requests, which is left
// to neteaseChainSteps() to check.
void TestPurchaser::routeNeteaseChain(const QByteArray &resultPage)
{
    const QString web = m_web->baseUrl();
    m_web->route("GET", "/cart/index.do", ScriptedReply::ok("<html>cart</html>"));
    // Two entries, of which the chain uses the first: id cart-88 and gid 321. The gid differs from
    // the watched goods 1234 on purpose, so the test can see that the first check request takes
    // its dictId from the cart and the second from the tracker.
    m_web->route("GET", "/cart/get.do",
                 ScriptedReply::json("{\"code\":0,\"result\":[{\"id\":\"cart-88\",\"info\":"
                                     "{\"gid\":321}},{\"id\":\"cart-99\",\"info\":{\"gid\":5}}]}"));
    m_web->route("POST", "/antiaddi/inf/check.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("POST", "/cart/update.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("POST", "/cart/submit.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("GET", "/newpay/order/info.do", ScriptedReply::ok("<html>order</html>"));
    // The next address comes out of this reply. It has to include the test server's base URL, or
    // the chain would leave the loopback server.
    m_web->route(
        "POST", "/newpay/order/confirm.do",
        ScriptedReply::json(
            ("{\"code\":0,\"result\":{\"url\":\"" + web + "/cashier/pay.do?oid=42\"}}").toUtf8()));
    // The entrance sets one cashier cookie and then redirects to the page that sets a second one
    // with a similar name. The confirmation must carry the second value; the stale one would show
    // up as a mismatch in its body.
    ScriptedReply pay = redirectTo(web + QStringLiteral("/cashier/order/info.do?oid=42"));
    pay.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                 QByteArray("CASHIER_TOKEN=stale-token-000000; Path=/")));
    m_web->route("GET", "/cashier/pay.do", pay);
    ScriptedReply cashier = ScriptedReply::ok(kCashierPage);
    cashier.headers.append(
        qMakePair(QByteArray("Set-Cookie"), "CASHIER_TOKEN_WEB=" + kCashierToken + "; Path=/"));
    m_web->route("GET", "/cashier/order/info.do", cashier);
    m_web->route("POST", "/cashier/order/confirm.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("GET", "/newpay/order/result.do", ScriptedReply::ok(resultPage));
}

// Drops the background requests and keeps the rest in the order received. /JPData is compared as a
// whole path, so the payment call to /JPData/API.ashx stays in. A new polling address must be
// added here, or the tests that count chain requests or index into them will fail.
QList<RecordedRequest> TestPurchaser::chainRequests() const
{
    QList<RecordedRequest> chain;
    for (const RecordedRequest &request : m_web->requests()) {
        const QByteArray path = request.path();
        if (path == "/cashier/money/query.do" || path == "/bonus/humlist.do" ||
            path == "/member/" || path.startsWith("/detail/") || path == "/JPData")
            continue;
        chain << request;
    }
    return chain;
}

// The refresh is sent separately from the outcome, so callers wait for this count with
// QTRY_COMPARE and do not read it once.
int TestPurchaser::balanceRequests(int type) const
{
    int count = 0;
    for (const RecordedRequest &request : m_web->requests())
        count +=
            request.path() == (type == PlatformType::Netease ? QByteArray("/cashier/money/query.do")
                                                             : QByteArray("/member/"));
    return count;
}

// The outer index picks the emission and the inner 0 its first argument. Wait until the spy holds
// enough emissions before calling, since at() does not accept an index past the end.
PurchaseOutcome TestPurchaser::outcome(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<PurchaseOutcome>();
}

// Follows one purchase of quantity 2 from the first cart request to the result page and pins the
// order, method, target and body of its twelve requests. Then it checks the outcome, the single
// notice, the balance refresh and the log.
void TestPurchaser::neteaseChainSteps()
{
    routeNeteaseChain("<html><p>恭喜参与成功！</p></html>");
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(2));
    // The purchase counts as running as soon as startBuy() returns, before any reply has come in.
    QVERIFY(s.purchaser->isBuying());
    QTRY_COMPARE(s.outcomes->size(), 1);

    const QString num = QStringLiteral("\\d{10}");
    // method, target, body (regular expressions over the whole text)
    const QList<std::tuple<QByteArray, QString, QString>> expected = {
        {"GET", "/cart/index\\.do\\?gid=1234&num=2&period=301000009&regularBuy=1", ""},
        {"GET", "/cart/get\\.do\\?token=" + text(kToken) + "&t=14\\d{8}", ""},
        {"POST", "/antiaddi/inf/check\\.do",
         "token=" + text(kToken) + "&t=" + num +
             "&orderItems=\\[\\{\"dictId\":321,\"amount\":2\\}\\]&regularBuy=1"},
        {"POST", "/cart/update\\.do",
         "token=" + text(kToken) + "&t=" + num + "&regularBuy=1&id=cart-88&num=2"},
        {"POST", "/antiaddi/inf/check\\.do",
         "token=" + text(kToken) + "&t=" + num +
             "&orderItems=\\[\\{\"dictId\":1234,\"amount\":2\\}\\]&regularBuy=1"},
        {"POST", "/cart/submit\\.do", "token=" + text(kToken) + "&t=" + num + "&id=cart-88"},
        {"GET", "/newpay/order/info\\.do", ""},
        {"POST", "/newpay/order/confirm\\.do",
         "bonusid=&validCode=&validToken=&token=" + text(kToken) + "&t=" + num},
        {"GET", "/cashier/pay\\.do\\?oid=42", ""},
        {"GET", "/cashier/order/info\\.do\\?oid=42", ""},
        {"POST", "/cashier/order/confirm\\.do",
         "apptype=web&paytype=coin&orderid=ORD-20261216-0042&cporderid=CP-77310&cpid=duobao&"
         "coin=2&money=0&bankid=B01&needpayrmb=0&token=" +
             text(kCashierToken) + "&ver=1&t=1797400000123"},
        {"GET", "/newpay/order/result\\.do\\?id=CP-77310", ""},
    };
    const QList<RecordedRequest> chain = chainRequests();
    // Comparing the sizes first keeps the loop from indexing past the end of the expected list,
    // and catches extra requests after the last expected one.
    QCOMPARE(chain.size(), expected.size());
    for (int i = 0; i < chain.size(); ++i) {
        const RecordedRequest &request = chain.at(i);
        QCOMPARE(request.method, std::get<0>(expected.at(i)));
        const QString target = text(request.target);
        // The anchored pattern has to cover the whole text. An unexpected extra parameter
        // therefore fails, and an empty pattern accepts nothing but an empty body.
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(std::get<1>(expected.at(i))))
                .match(target)
                .hasMatch(),
            qPrintable(target));
        const QString body = text(request.body);
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(std::get<2>(expected.at(i))))
                .match(body)
                .hasMatch(),
            qPrintable(body));
        // The platform's own requests carry the desktop headers; redirects are followed bare.
        if (i != 8 && i != 9)
            QVERIFY(request.header("User-Agent").startsWith("User-Agent:Mozilla/5.0"));
    }
    const PurchaseOutcome done = outcome(*s.outcomes);
    QCOMPARE(done.kind, PurchaseOutcome::Succeeded);
    QCOMPARE(done.message, QStringLiteral("参与成功"));
    QCOMPARE(s.notices->size(), 1);
    QVERIFY(!s.purchaser->isBuying());
    QTRY_COMPARE(balanceRequests(PlatformType::Netease), 1);
    // The cart and result URLs are logged; neither token reached the log in clear.
    const QByteArray log = TestSupport::readLog();
    // These two matches also prove that the log was written and read. Without them the absence of
    // the tokens further down would pass on an empty log.
    QVERIFY(log.contains("/cart/index.do?gid=1234&num=2&period=301000009&regularBuy=1"));
    QVERIFY(
        log.contains("url=" + m_web->baseUrl().toUtf8() + "/newpay/order/result.do?id=CP-77310"));
    QVERIFY(!log.contains(kToken));
    QVERIFY(!log.contains(kCashierToken));
}

// Crosses the cashier's answer with the result page. A success page wins over whatever the cashier
// said. Without one, a clear refusal gives Refused, and a paid or unreadable answer gives Unknown,
// because the money may be gone and a plain failure notice could lead the user to pay twice.
void TestPurchaser::neteaseResultPage_data()
{
    QTest::addColumn<QByteArray>("cashier"); // the cashier confirmation's reply (step I)
    QTest::addColumn<QByteArray>("page");    // the result page (step J)
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const QByteArray paid = "{\"code\":0,\"result\":{\"status\":\"SUCCESS\"}}";
    const QByteArray refused = "{\"code\":-8,\"msg\":\"余额不足\"}";
    const QString failed = QStringLiteral("夺宝失败");
    const QString unknown = QStringLiteral("结果未知，请查看购买记录");
    QTest::newRow("success") << paid << QByteArray("<p>恭喜参与成功！</p>")
                             << int(PurchaseOutcome::Succeeded) << QStringLiteral("参与成功");
    // The success words count only with text on both sides. This page begins with them and the
    // next one ends with them, so neither is taken as success and the cashier's refusal stands.
    QTest::newRow("refused, nothing before")
        << refused << QByteArray("参与成功</p>") << int(PurchaseOutcome::Refused) << failed;
    QTest::newRow("refused, nothing after")
        << refused << QByteArray("<p>参与成功") << int(PurchaseOutcome::Refused) << failed;
    QTest::newRow("refused, failure page") << refused << QByteArray("<p>支付失败，余额不足</p>")
                                           << int(PurchaseOutcome::Refused) << failed;
    // The one case where a refusal is overruled: code -8 from the cashier, but a complete success
    // text on the result page.
    QTest::newRow("refused, yet a success page")
        << refused << QByteArray("<p>恭喜参与成功！</p>") << int(PurchaseOutcome::Succeeded)
        << QStringLiteral("参与成功");
    // The cashier took the money: a result page that does not say so proves nothing.
    QTest::newRow("paid, unfamiliar page")
        << paid << QByteArray("<html><body>系统繁忙，请稍后</body></html>")
        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("paid, failure page") << paid << QByteArray("<p>支付失败，余额不足</p>")
                                        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("paid, empty page")
        << paid << QByteArray() << int(PurchaseOutcome::Unknown) << unknown;
    // The same page text as in "refused, nothing after", now following a paid answer: the outcome
    // moves from Refused to Unknown.
    QTest::newRow("paid, nothing after")
        << paid << QByteArray("<p>参与成功") << int(PurchaseOutcome::Unknown) << unknown;
    // A cashier answer that cannot be read may have taken the money as well.
    QTest::newRow("cashier page not json")
        << QByteArray("<html>收银台</html>") << QByteArray("<p>支付失败，余额不足</p>")
        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("cashier without code")
        << QByteArray("{\"result\":{}}") << QByteArray("<p>支付失败，余额不足</p>")
        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("cashier code not a number")
        << QByteArray("{\"code\":\"ok\"}") << QByteArray("<p>支付失败，余额不足</p>")
        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("cashier unreadable, success page")
        << QByteArray("<html>收银台</html>") << QByteArray("<p>恭喜参与成功！</p>")
        << int(PurchaseOutcome::Succeeded) << QStringLiteral("参与成功");
}

// The working chain is laid out first, then the cashier confirmation is replaced by the row's
// answer. The kind is checked on the finished signal and the wording on the notice, since the two
// are emitted separately.
void TestPurchaser::neteaseResultPage()
{
    QFETCH(QByteArray, cashier);
    QFETCH(QByteArray, page);
    QFETCH(int, kind);
    QFETCH(QString, message);
    routeNeteaseChain(page);
    m_web->route("POST", "/cashier/order/confirm.do", ScriptedReply::json(cashier));
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(int(outcome(*s.outcomes).kind), kind);
    QCOMPARE(s.notices->size(), 1);
    QCOMPARE(s.notices->first().first().toString(), message);
    // The result page was asked for once, and nothing was sent again by itself.
    int confirmations = 0;
    int results = 0;
    // Each comparison adds 1 or 0. A second confirmation could charge the user again, so the count
    // must be exactly 1 even when the answer was unreadable.
    for (const RecordedRequest &request : chainRequests()) {
        confirmations += request.path() == "/cashier/order/confirm.do";
        results += request.path() == "/newpay/order/result.do";
    }
    QCOMPARE(confirmations, 1);
    QCOMPARE(results, 1);
    QTRY_COMPARE(balanceRequests(PlatformType::Netease), 1);
}

// An empty cart list does not stop the chain. The missing gid turns into dictId 0 and the missing
// cart id into an empty id parameter, and both requests are still sent.
void TestPurchaser::neteaseEmptyCartListKeepsGoing()
{
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    m_web->route("GET", "/cart/get.do", ScriptedReply::json("{\"code\":0,\"result\":[]}"));
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 1);
    const QList<RecordedRequest> chain = chainRequests();
    // Index 2 is the first request after the cart page and the cart list, and index 3 is the
    // update.
    QCOMPARE(chain.at(2).path(), QByteArray("/antiaddi/inf/check.do"));
    QVERIFY2(chain.at(2).body.contains("orderItems=[{\"dictId\":0,\"amount\":1}]"),
             chain.at(2).body.constData());
    QVERIFY(chain.at(3).body.endsWith("&id=&num=1"));
}

// A readable error code at the order confirmation ends the purchase as Refused. It is also the
// last request of the chain: no cashier address was given, so nothing was paid and the outcome
// need not be Unknown.
void TestPurchaser::neteaseOrderNotConfirmed()
{
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    m_web->route("POST", "/newpay/order/confirm.do",
                 ScriptedReply::json("{\"code\":-100,\"msg\":\"period closed\"}"));
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Refused);
    QCOMPARE(outcome(*s.outcomes).message, QStringLiteral("夺宝失败"));
    QCOMPARE(chainRequests().last().path(), QByteArray("/newpay/order/confirm.do"));
}

// The last three rows sit just beyond what init() provides: 101 against 100, 357 against 356.50,
// and four shares needing 400 points against 300. The texts differ between the platforms, down to
// the closing exclamation mark.
void TestPurchaser::refusedBeforeSending_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("useBonus");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("message");
    // Balances: NetEase 100 yuan; Yyg 356 yuan and 300 福分.
    QTest::newRow("netease zero") << PlatformType::Netease << false << 0
                                  << QStringLiteral("购买数量不能小于1");
    QTest::newRow("netease balance") << PlatformType::Netease << false << 101
                                     << QStringLiteral("您的余额不足，不能完成此次购买");
    QTest::newRow("yyg balance") << PlatformType::Yyg << false << 357
                                 << QStringLiteral("您的余额不足，不能完成此次购买!");
    QTest::newRow("yyg points") << PlatformType::Yyg << true << 4
                                << QStringLiteral("您的福分不足，不能完成此次购买!");
}

// A purchase refused by its own checks leaves one notice and nothing else: no started signal, no
// finished signal and no request. Code that pairs started with finished relies on this.
void TestPurchaser::refusedBeforeSending()
{
    QFETCH(int, type);
    QFETCH(bool, useBonus);
    QFETCH(int, quantity);
    QFETCH(QString, message);
    Setup s = watching(type);
    // Has to come before startBuy(), since it decides whether the points or the money balance is
    // checked.
    s.purchaser->setUseBonus(useBonus);
    QVERIFY(!s.purchaser->startBuy(quantity));
    QCOMPARE(s.notices->size(), 1);
    QCOMPARE(s.notices->first().first().toString(), message);
    QVERIFY(!s.purchaser->isBuying());
    QCOMPARE(s.starts->size(), 0);
    QCOMPARE(s.outcomes->size(), 0);
    QTest::qWait(50); // nothing may be on its way to the server
    QCOMPARE(chainRequests().size(), 0);
}

// A Yyg purchase takes two requests: the payment page, which carries the cart in cookies, and the
// payment call. The test checks both, then that the cart cookies were emptied afterwards.
void TestPurchaser::yygCartCookiesAndPayment()
{
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx",
                 ScriptedReply::ok("jQuery1797400000({\"state\":0,\"str\":\"ok\"})"));
    Setup s = watching(PlatformType::Yyg);
    // Both values come from the watch reply and end up in the cart cookie, so a failure here
    // explains a wrong cookie below.
    QCOMPARE(s.tracker->codeId(), QStringLiteral("123"));
    QCOMPARE(s.tracker->totalText(), QStringLiteral("999"));
    QVERIFY(s.purchaser->startBuy(3));
    // Refused through the return value alone. The single outcome and the two requests checked
    // later belong to the first call.
    QVERIFY(!s.purchaser->startBuy(3)); // the first still runs
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Succeeded);
    QCOMPARE(outcome(*s.outcomes).message, QStringLiteral("下单成功"));

    const QList<RecordedRequest> chain = chainRequests();
    QCOMPARE(chain.size(), 2);
    const RecordedRequest &page = chain.at(0);
    QCOMPARE(page.target, QByteArray("/payment.do"));
    const QByteArray cookies = page.header("Cookie");
    // Decoded, the cart is 1|3|123,999,3 and the selection 123|3. The user name cookie holds the
    // account name and not the display name, and the session cookie still travels with them.
    QVERIFY2(cookies.contains("_CartData_777=1%7C3%7C123%2C999%2C3"), cookies.constData());
    QVERIFY2(cookies.contains("_CartDataSel=123%7C3"), cookies.constData());
    QVERIFY2(cookies.contains("_uName=alice"), cookies.constData());
    QVERIFY2(cookies.contains("YYG_SESSION=yyg-session-0f1e2d3c"), cookies.constData());
    // The referers follow a visitor's path: the payment page is reached from the cart list, and
    // the payment call from the payment page.
    QCOMPARE(page.header("Referer"), (m_web->baseUrl() + QStringLiteral("/CartList.do")).toUtf8());
    QCOMPARE(page.header("Content-Type"), QByteArray("application/x-javascript; charset=utf-8"));
    QCOMPARE(page.header("Host"), HostRoles::hostHeader(HostRole::YygCart).toUtf8());

    const RecordedRequest &pay = chain.at(1);
    // Paying from the balance means integral=0 with isBalance=1; compare
    // yygBonusPaysWithStartQuantity(). The two captured numbers change between runs, so only their
    // relation is checked: the one in the callback name is 9 less than the one at the end.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^/JPData/API\\.ashx\\?action=UserPay&device=0&"
                                          "integral=0&isBalance=1&payMoney=1&checkSN=&"
                                          "fun=jQuery(\\d+)&_(\\d+)$"))
            .match(text(pay.target));
    QVERIFY2(match.hasMatch(), pay.target.constData());
    QCOMPARE(match.captured(1).toLongLong(), match.captured(2).toLongLong() - 9);
    QCOMPARE(pay.header("Referer"), (m_web->baseUrl() + QStringLiteral("/payment.do")).toUtf8());
    // The cart cookies must outlast the first request. Clearing them after the payment page would
    // send the payment call without a selection.
    QVERIFY(pay.header("Cookie").contains("_CartDataSel=123%7C3"));

    // The cart is spent: its cookies are empty now, the session stays.
    for (const QNetworkCookie &cookie : s.tracker->cookieStore()->getCookies()) {
        if (cookie.name().startsWith("_CartData"))
            QVERIFY2(cookie.value().isEmpty(), cookie.name().constData());
    }
    QTRY_COMPARE(balanceRequests(PlatformType::Yyg), 1);
}

// Maps the state number to an outcome: 0 succeeds, any other readable integer is a refusal, and 1,
// 3 and 10 have their own texts while the rest show the number. A reply without a usable integer
// state is Unknown, not Refused, since the payment may have gone through.
void TestPurchaser::yygPaymentStates_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("paid") << QByteArray("jQuery1({\"state\":0})") << int(PurchaseOutcome::Succeeded)
                          << QStringLiteral("下单成功");
    QTest::newRow("cart empty") << QByteArray("jQuery1({\"state\":1})")
                                << int(PurchaseOutcome::Refused)
                                << QStringLiteral("购物车内没有商品,请重新下单！");
    QTest::newRow("not signed in")
        << QByteArray("jQuery1({\"state\":10})") << int(PurchaseOutcome::Refused)
        << QStringLiteral("云购小号登录失效,请重新登录！");
    QTest::newRow("payment password")
        << QByteArray("jQuery1({\"state\":3})") << int(PurchaseOutcome::Refused)
        << QStringLiteral("您可能设置了支付密码，建议登录官方后台设置好小额免密码再来下单！");
    QTest::newRow("other") << QByteArray("jQuery1({\"state\":2})") << int(PurchaseOutcome::Refused)
                           << QStringLiteral("下单失败,错误代码：2");
    QTest::newRow("state as digits")
        << QByteArray("jQuery1({\"state\":\"10\"})") << int(PurchaseOutcome::Refused)
        << QStringLiteral("云购小号登录失效,请重新登录！");
    const QString unknown = QStringLiteral("结果未知，请查看购买记录");
    QTest::newRow("not jsonp") << QByteArray("<html>系统繁忙</html>")
                               << int(PurchaseOutcome::Unknown) << unknown;
    // Only an explicit integer 0 says paid: a state that cannot be read says nothing.
    QTest::newRow("no state") << QByteArray("jQuery1({\"str\":\"x\"})")
                              << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("state not a number")
        << QByteArray("jQuery1({\"state\":\"ok\"})") << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("state empty text")
        << QByteArray("jQuery1({\"state\":\"\"})") << int(PurchaseOutcome::Unknown) << unknown;
    // Null, false and empty text would each turn into 0 in a lenient conversion, and 0 means paid.
    QTest::newRow("state null") << QByteArray("jQuery1({\"state\":null})")
                                << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("state false") << QByteArray("jQuery1({\"state\":false})")
                                 << int(PurchaseOutcome::Unknown) << unknown;
    // Cut to an integer, 0.5 would be 0 and count as paid.
    QTest::newRow("state a fraction")
        << QByteArray("jQuery1({\"state\":0.5})") << int(PurchaseOutcome::Unknown) << unknown;
    // 4294967296 is 2 to the power of 32, so its low 32 bits are 0. A plain narrowing to int would
    // report a payment that nobody confirmed.
    QTest::newRow("state beyond int") << QByteArray("jQuery1({\"state\":4294967296})")
                                      << int(PurchaseOutcome::Unknown) << unknown;
    // Too large even for 64 bits, so the range has to be checked before the conversion: in C++
    // converting such a double to an integer is undefined.
    QTest::newRow("state beyond int64")
        << QByteArray("jQuery1({\"state\":1e300})") << int(PurchaseOutcome::Unknown) << unknown;
}

void TestPurchaser::yygPaymentStates()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, kind);
    QFETCH(QString, message);
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok(reply));
    Setup s = watching(PlatformType::Yyg);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(int(outcome(*s.outcomes).kind), kind);
    QCOMPARE(s.notices->size(), 1);
    QCOMPARE(s.notices->first().first().toString(), message);
    // Ready for the next purchase at once.
    QVERIFY(!s.purchaser->isBuying());
    // The server gives the same reply again. What matters is that the second purchase is accepted
    // and also ends, whatever the first outcome was.
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 2);
}

// With the bonus switched on, points replace the balance: 3 shares at 100 points give
// integral=300, and isBalance is left out of the request. Having exactly as many points as needed
// is enough.
void TestPurchaser::yygBonusPaysWithStartQuantity()
{
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    Setup s = watching(PlatformType::Yyg);
    s.purchaser->setUseBonus(true);
    // 300 points are enough for 3 shares, not for 4.
    QVERIFY(s.purchaser->startBuy(3));
    QTRY_COMPARE(s.outcomes->size(), 1);
    const QList<RecordedRequest> chain = chainRequests();
    QCOMPARE(chain.size(), 2);
    QVERIFY2(chain.at(1).target.contains("&integral=300&payMoney=1&"),
             chain.at(1).target.constData());
    QVERIFY(!chain.at(1).target.contains("isBalance"));
}

// Where and how the chain breaks decides the kind. A dropped connection or a 503 before the
// payment is a plain transport failure, and the user can try again. From the payment on, the same
// drop is Unknown, because the server may have taken the money before the line went dead.
void TestPurchaser::brokenChains_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("breakAt");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const QString transport = QStringLiteral("购买失败，网络连接出现问题");
    const QString unknown = QStringLiteral("结果未知，请查看购买记录");
    QTest::newRow("netease drop before paying")
        << PlatformType::Netease << QByteArray("GET") << QByteArray("/cart/get.do") << "drop"
        << int(PurchaseOutcome::TransportFailed) << transport;
    QTest::newRow("netease 503 before paying")
        << PlatformType::Netease << QByteArray("POST") << QByteArray("/cart/submit.do") << "503"
        << int(PurchaseOutcome::TransportFailed) << transport;
    QTest::newRow("netease drop after paying")
        << PlatformType::Netease << QByteArray("GET") << QByteArray("/newpay/order/result.do")
        << "drop" << int(PurchaseOutcome::Unknown) << unknown;
    // Unlike a drop at this stage, a redirect to another page is Unknown even before paying: an
    // answer did arrive, but not one that belongs to the chain.
    QTest::newRow("netease login redirect")
        << PlatformType::Netease << QByteArray("POST") << QByteArray("/cart/update.do") << "login"
        << int(PurchaseOutcome::Unknown) << unknown;
    // The address redirects to itself, so following it has no end. The purchase must still finish
    // with an outcome.
    QTest::newRow("netease redirect loop")
        << PlatformType::Netease << QByteArray("GET") << QByteArray("/newpay/order/info.do")
        << "loop" << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("yyg drop on the payment page")
        << PlatformType::Yyg << QByteArray("GET") << QByteArray("/payment.do") << "drop"
        << int(PurchaseOutcome::TransportFailed) << transport;
    // The request may have reached the platform before the connection closed, so this is Unknown,
    // while the row for the payment page is a transport failure.
    QTest::newRow("yyg drop on the payment call")
        << PlatformType::Yyg << QByteArray("GET") << QByteArray("/JPData/API.ashx") << "drop"
        << int(PurchaseOutcome::Unknown) << unknown;
    QTest::newRow("yyg login redirect")
        << PlatformType::Yyg << QByteArray("GET") << QByteArray("/payment.do") << "login"
        << int(PurchaseOutcome::Unknown) << unknown;
}

// Breaks one step, checks that the purchase ends with exactly one outcome and one notice, then
// repairs the step and buys again. The second half shows that a broken chain does not leave the
// purchaser stuck in its buying state.
void TestPurchaser::brokenChains()
{
    QFETCH(int, type);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, breakAt);
    QFETCH(QString, how);
    QFETCH(int, kind);
    QFETCH(QString, message);
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    m_web->route("", "/login.html", ScriptedReply::ok("<html><title>登录</title></html>"));
    // Built from the row and registered last, so it replaces the working route. The routes of both
    // platforms are laid out whatever the type; the unused ones do no harm.
    ScriptedReply broken;
    if (how == QLatin1String("drop"))
        broken.dropConnection = true;
    else if (how == QLatin1String("503"))
        broken = ScriptedReply::withStatus(503, "busy");
    else if (how == QLatin1String("login"))
        broken = redirectTo(m_web->baseUrl() + QStringLiteral("/login.html?from=cart"));
    else
        broken = redirectTo(m_web->baseUrl() + QString::fromLatin1(breakAt));
    m_web->route(method, breakAt, broken);

    // The tracker loads its first balance, 100 or 356, before the routes below change it to 77.
    // Reading 77 later can therefore only come from a refresh made after this point.
    Setup s = watching(type);
    // The balance asked after the outcome tells what is left now.
    m_web->route("GET", "/cashier/money/query.do",
                 ScriptedReply::json("{\"code\":0,\"result\":{\"coinbalance\":77}}"));
    m_web->route(
        "GET", "/member/",
        ScriptedReply::ok(QStringLiteral("<ul><li>余额 <span class=\"orange\">￥77.00</span></li>"
                                         "<li>可用福分 <span class=\"orange\">300</span></li></ul>")
                              .toUtf8()));
    QVERIFY(s.purchaser->startBuy(1));
    QCOMPARE(s.starts->size(), 1);
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(int(outcome(*s.outcomes).kind), kind);
    QCOMPARE(s.notices->size(), 1);
    QCOMPARE(s.notices->first().first().toString(), message);
    QVERIFY(!s.purchaser->isBuying());
    // Two waits, because the server records the request before the tracker has its reply: first
    // the request, then the new balance.
    QTRY_COMPARE(balanceRequests(type), 1);
    QTRY_COMPARE(int(s.tracker->balance()), 77);
    // The failed step is logged, its session token masked.
    const QByteArray log = TestSupport::readLog();
    QVERIFY(log.contains("Purchaser: "));
    QVERIFY(!log.contains(kToken));

    // The window buys again: the flag went with the outcome.
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    // routeNeteaseChain() repairs just the NetEase steps, so the Yyg routes have to be put back
    // separately.
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 2);
    QCOMPARE(outcome(*s.outcomes, 1).kind, PurchaseOutcome::Succeeded);
    // One start for each outcome.
    QCOMPARE(s.starts->size(), 2);
}

// The server takes the order confirmation and does not answer. The purchase must end by its own
// timeout, as Unknown because the order may have been accepted, and must not send the confirmation
// again.
void TestPurchaser::unansweredRequestIsUnknown()
{
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    ScriptedReply hang;
    hang.hang = true;
    m_web->route("POST", "/newpay/order/confirm.do", hang);
    Setup s = watching(PlatformType::Netease);
    // In milliseconds, and set before the purchase starts. QTRY_COMPARE gives up after five
    // seconds by default, so the timeout has to be well below that.
    s.purchaser->setReplyTimeout(300);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Unknown);
    QCOMPARE(s.notices->first().first().toString(), QStringLiteral("结果未知，请查看购买记录"));
    QVERIFY(!s.purchaser->isBuying());
    // Not retried by itself: the order confirmation went out once.
    int confirmations = 0;
    for (const RecordedRequest &request : chainRequests())
        confirmations += request.path() == "/newpay/order/confirm.do";
    QCOMPARE(confirmations, 1);
    QTRY_COMPARE(balanceRequests(PlatformType::Netease), 1);
    QCOMPARE(s.starts->size(), 1);
    // Checked again after the balance refresh, to catch a second outcome for the same purchase
    // coming in late.
    QCOMPARE(s.outcomes->size(), 1);
}

void TestPurchaser::secondPurchaseRefusedWhileOneRuns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("slowPath");
    QTest::newRow("netease") << PlatformType::Netease << QByteArray("/cart/submit.do");
    QTest::newRow("yyg") << PlatformType::Yyg << QByteArray("/JPData/API.ashx");
}

// Holds one purchase open with a reply delayed by 300 ms and tries to start another. The second
// has quantity 5 and the first 2, so a quantity leaking into the running chain would show up in a
// later request.
void TestPurchaser::secondPurchaseRefusedWhileOneRuns()
{
    QFETCH(int, type);
    QFETCH(QByteArray, slowPath);
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    ScriptedReply slow = type == PlatformType::Netease
                             ? ScriptedReply::json("{\"code\":0}")
                             : ScriptedReply::ok("jQuery1({\"state\":0})");
    slow.delayMs = 300;
    m_web->route(type == PlatformType::Netease ? "POST" : "GET", slowPath, slow);
    Setup s = watching(type);
    QVERIFY(s.purchaser->startBuy(2));
    // Makes sure the first purchase has really sent something before the second is tried.
    QVERIFY(m_web->waitForRequests(1));
    QVERIFY(!s.purchaser->startBuy(5));
    // This refusal is silent, unlike one for balance or quantity, which gives a notice.
    QCOMPARE(s.notices->size(), 0);
    QCOMPARE(s.starts->size(), 1); // the refused second purchase never started
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Succeeded);
    // One chain only, with one quantity throughout.
    const QList<RecordedRequest> chain = chainRequests();
    int starts = 0;
    for (const RecordedRequest &request : chain) {
        // Counts the first request of a chain, so two chains would give 2.
        starts += request.path() == (type == PlatformType::Netease ? QByteArray("/cart/index.do")
                                                                   : QByteArray("/payment.do"));
        QVERIFY2(!request.body.contains("amount\":5") && !request.body.contains("num=5"),
                 request.body.constData());
        QVERIFY2(!request.target.contains("num=5"), request.target.constData());
    }
    QCOMPARE(starts, 1);
}

// Renewing the tracker's network must not abort a purchase that is under way, or a running payment
// would end without a known result.
void TestPurchaser::purchaseSurvivesDataManagerReset()
{
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    ScriptedReply slow = ScriptedReply::json("{\"code\":0}");
    slow.delayMs = 300;
    m_web->route("POST", "/cart/submit.do", slow);
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(1));
    // Waits until the slow submit has reached the server. A reset before that would not test a
    // request that is waiting for its reply.
    QTRY_VERIFY(!chainRequests().isEmpty() && chainRequests().last().path() == "/cart/submit.do");
    // A polling request failed meanwhile: the tracker renews its managers.
    s.tracker->resetNetwork();
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Succeeded);
}

void TestPurchaser::stopWatchingKeepsPurchaseCookies_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("netease cashier token") << PlatformType::Netease;
    QTest::newRow("yyg cart") << PlatformType::Yyg;
}

// Stopping the watch must not throw away cookies that the running purchase still needs: the
// cashier token for NetEase, the cart for Yyg. The slow page holds the purchase between the moment
// the cookie is set and the moment it is used, and the watch is stopped in that gap.
void TestPurchaser::stopWatchingKeepsPurchaseCookies()
{
    QFETCH(int, type);
    const QByteArray token = "cashier-1c2d3e4f5a6b7c8d";
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    // The cashier entrance sets the token; the cashier page itself comes slowly.
    ScriptedReply entrance =
        redirectTo(m_web->baseUrl() + QStringLiteral("/cashier/order/info.do?oid=42"));
    entrance.headers.append({"Set-Cookie", "CASHIER_TOKEN=" + token + "; Path=/"});
    m_web->route("GET", "/cashier/pay.do", entrance);
    // Unlike the page from routeNeteaseChain(), this one sets no cookie, so the token from the
    // entrance is the one the confirmation has to use.
    ScriptedReply cashier = ScriptedReply::ok(kCashierPage);
    cashier.delayMs = 400;
    m_web->route("GET", "/cashier/order/info.do", cashier);
    ScriptedReply page = ScriptedReply::ok("<html>pay</html>");
    page.delayMs = 400;
    m_web->route("GET", "/payment.do", page);
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));

    Setup s = watching(type);
    QVERIFY(s.purchaser->startBuy(1));
    const QByteArray slowPath =
        type == PlatformType::Netease ? "/cashier/order/info.do" : "/payment.do";
    // By now the cookies have been set and the request after them is waiting for its reply.
    QTRY_VERIFY(!chainRequests().isEmpty() && chainRequests().last().path() == slowPath);
    // The user stops watching while the slow page is on its way.
    QVERIFY(!s.tracker->toggleWatch());
    QTRY_COMPARE(s.outcomes->size(), 1);
    QCOMPARE(outcome(*s.outcomes).kind, PurchaseOutcome::Succeeded);

    // The purchase's next request still carried what the purchase had set.
    const RecordedRequest next = chainRequests().at(chainRequests().size() - 2);
    // The NetEase chain ends with the confirmation and the result page, so the confirmation is
    // last but one. The Yyg chain ends with the payment call itself, which is why that branch
    // takes the last request.
    if (type == PlatformType::Netease) {
        QCOMPARE(next.path(), QByteArray("/cashier/order/confirm.do"));
        QVERIFY2(next.body.contains("&token=" + token + "&"), next.body.constData());
        QVERIFY2(next.header("Cookie").contains("CASHIER_TOKEN=" + token), next.header("Cookie"));
    } else {
        const RecordedRequest pay = chainRequests().last();
        QCOMPARE(pay.path(), QByteArray("/JPData/API.ashx"));
        QVERIFY2(pay.header("Cookie").contains("_CartDataSel=123%7C1"), pay.header("Cookie"));
    }
    // Once the purchase ended, the store was loaded again from the account's own.
    for (const QNetworkCookie &cookie : s.tracker->cookieStore()->getCookies()) {
        QVERIFY2(!cookie.name().startsWith("CASHIER_TOKEN"), cookie.name().constData());
        QVERIFY2(!cookie.name().startsWith("_CartData"), cookie.name().constData());
    }
}

void TestPurchaser::purchaserGoneMidPurchaseFreesTracker()
{
    routeNeteaseChain("<p>恭喜参与成功！</p>");
    ScriptedReply hang;
    hang.hang = true;
    m_web->route("POST", "/cart/submit.do", hang);
    Setup s = watching(PlatformType::Netease);
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_VERIFY(!chainRequests().isEmpty() && chainRequests().last().path() == "/cart/submit.do");
    QNetworkAccessManager *buying = s.purchaser->manager();
    s.tracker->resetNetwork();
    QCOMPARE(s.purchaser->manager(), buying); // kept while the purchase runs
    // A cookie the chain would have been given: a reload now waits for the purchase.
    NetworkCookie *store = s.tracker->cookieStore();
    QNetworkCookie given("CASHIER_TOKEN", "cashier-given-by-the-chain");
    given.setDomain(QStringLiteral("127.0.0.1"));
    store->setCookies(store->getCookies() << given);
    s.tracker->session()->reloadCookies();
    QVERIFY(store->getCookies().contains(given));
    QPointer<QNetworkAccessManager> gone(buying);
    s.purchaser.reset();
    // The manager went with its purchaser, and the tracker's store is its account's again.
    QVERIFY(gone.isNull());
    s.tracker->session()->reloadCookies();
    QVERIFY(!store->getCookies().contains(given));
}

// Renewed with the tracker's manager when idle; the old one goes once its replies are done.
void TestPurchaser::idleManagerRenewedWithTracker()
{
    // No purchase is running, so the reset may replace the manager at once; compare
    // purchaserGoneMidPurchaseFreesTracker(), where the old one is kept. QTRY_VERIFY gives the
    // event loop time to delete it.
    Setup s = watching(PlatformType::Netease);
    QPointer<QNetworkAccessManager> old(s.purchaser->manager());
    s.tracker->resetNetwork();
    QVERIFY(s.purchaser->manager() != old);
    QTRY_VERIFY(old.isNull());
}

// An empty payment page stands for a dropped connection. The unknown and the transport row store
// the state 0 just like the paid one, so a ledger state means something only together with its
// outcome.
void TestPurchaser::ledgerRowPerPurchase_data()
{
    QTest::addColumn<QByteArray>("paymentPage");
    QTest::addColumn<QByteArray>("paymentCall");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    const QByteArray page = "<html>pay</html>";
    QTest::newRow("paid") << page << QByteArray("jQuery1({\"state\":0})")
                          << int(LedgerAttempt::Outcome::Succeeded) << 0
                          << QStringLiteral("下单成功");
    QTest::newRow("refused") << page << QByteArray("jQuery1({\"state\":10})")
                             << int(LedgerAttempt::Outcome::Refused) << 10
                             << QStringLiteral("云购小号登录失效,请重新登录！");
    QTest::newRow("unknown") << page << QByteArray("<html>系统繁忙</html>")
                             << int(LedgerAttempt::Outcome::Unknown) << 0
                             << QStringLiteral("结果未知，请查看购买记录");
    QTest::newRow("transport") << QByteArray() << QByteArray("jQuery1({\"state\":0})")
                               << int(LedgerAttempt::Outcome::TransportFailed) << 0
                               << QStringLiteral("购买失败，网络连接出现问题");
}

void TestPurchaser::ledgerRowPerPurchase()
{
    QFETCH(QByteArray, paymentPage);
    QFETCH(QByteArray, paymentCall);
    QFETCH(int, outcome);
    QFETCH(int, state);
    QFETCH(QString, text);
    ScriptedReply pageReply = ScriptedReply::ok(paymentPage);
    pageReply.dropConnection = paymentPage.isEmpty();
    m_web->route("GET", "/payment.do", pageReply);
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok(paymentCall));
    Setup s = watching(PlatformType::Yyg);
    // The file lies in a directory made new for this row, which is why the first id can be
    // expected to be 1. The store is declared before the recorder that points to it, so it is
    // destroyed after it.
    LedgerStore store(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    // Has to exist before startBuy(), or it would miss the started signal and the trigger data
    // that goes with it.
    LedgerRecorder recorder(&store, s.purchaser.get(), s.tracker.get());
    recorder.setVendorUser(QStringLiteral("13912345678"));
    QSignalSpy unknowns(&recorder, &LedgerRecorder::unknownOutcome);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(s.purchaser->startBuy(3));
    QTRY_COMPARE(s.outcomes->size(), 1);
    // readAll() opens the file by its path and not through the store, so pending rows must be
    // written out first.
    QVERIFY(store.flush());
    const QVector<LedgerAttempt> rows =
        LedgerStore::readAll(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    QCOMPARE(rows.size(), 1);
    const LedgerAttempt &row = rows.first();
    QCOMPARE(row.id, qint64(1));
    QCOMPARE(row.vendorUser, QStringLiteral("13912345678"));
    QCOMPARE(row.account, QStringLiteral("alice"));
    QCOMPARE(row.platform, int(PlatformType::Yyg));
    QCOMPARE(row.goodsId, QStringLiteral("25001"));
    QCOMPARE(row.period, 8);
    QCOMPARE(row.quantity, 3);
    // Rule 0 marks a purchase started by hand. The sold count is then the tracker's own, 40 from
    // the watch reply.
    QCOMPARE(row.rule, 0);
    QCOMPARE(row.soldAtTrigger, 40);
    // The three times must not run backwards: trigger, first request, outcome. This holds for the
    // transport row too, so the first request is stamped even when its connection drops.
    QVERIFY(row.triggeredMs >= before);
    QVERIFY(row.firstRequestMs >= row.triggeredMs);
    QVERIFY(row.outcomeMs >= row.firstRequestMs);
    QCOMPARE(int(row.outcome), outcome);
    QCOMPARE(row.platformState, state);
    QCOMPARE(row.outcomeText, text);
    QCOMPARE(row.settlement, LedgerAttempt::Settlement::Open);
    // The signal is for unknown outcomes alone; the other rows must not raise it.
    QCOMPARE(unknowns.size(), outcome == int(LedgerAttempt::Outcome::Unknown) ? 1 : 0);
}

// A purchase started by a rule keeps that rule's number and range in its ledger row, and the next
// one by hand must not inherit them.
void TestPurchaser::ledgerKeepsTheRuleThatFired()
{
    m_web->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_web->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    Setup s = watching(PlatformType::Yyg);
    LedgerStore store(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    LedgerRecorder recorder(&store, s.purchaser.get(), s.tracker.get());
    // Rule 4, range 30 to 50, sold count 41. The tracker itself still says 40, so finding 41 in
    // the row shows that the trigger's number was stored and not the tracker's.
    QVERIFY(s.purchaser->startBuy(2, PurchaseTrigger::byRule(4, 30, 50, 41)));
    QTRY_COMPARE(s.outcomes->size(), 1);
    // A purchase by hand after it is no rule's.
    QVERIFY(s.purchaser->startBuy(1));
    QTRY_COMPARE(s.outcomes->size(), 2);
    QVERIFY(store.flush());
    const QVector<LedgerAttempt> rows =
        LedgerStore::readAll(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).rule, 4);
    QCOMPARE(rows.at(0).ruleLow, 30);
    QCOMPARE(rows.at(0).ruleHigh, 50);
    QCOMPARE(rows.at(0).soldAtTrigger, 41);
    QCOMPARE(rows.at(0).quantity, 2);
    // Back to 0 although the same purchaser and recorder were used for the rule's purchase just
    // before.
    QCOMPARE(rows.at(1).rule, 0);
    QCOMPARE(rows.at(1).quantity, 1);
    QCOMPARE(rows.at(1).outcome, LedgerAttempt::Outcome::Succeeded);
}

// Runs with a core application and no GUI, which still provides the event loop that the network
// code and the QTRY macros need.
QTEST_GUILESS_MAIN(TestPurchaser)
#include "tst_purchaser.moc"
