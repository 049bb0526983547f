// The tracker against loopback servers: what each tick sends, how the watch
// and draw replies of both platforms are read, wins, and a slow server.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/RetiredManagers.h"
#include "tests/support/FakePlatformPages.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TrackerSites.h"
#include "trend/LedgerStore.h"
#include "trend/TrendTracker.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The value itself begins with "User-Agent:", and whole values are compared, so that prefix is
// part of what has to arrive.
const QByteArray kDesktopAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, "
    "like Gecko) Chrome/14.0.835.202 Safari/535.1";
const QByteArray kYygAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
                             "Gecko) Chrome/51.0.2704.103 Safari/537.36";
} // namespace

// Drives a real TrendTracker by hand against two loopback servers held by TrackerSites. A test
// sets the replies, gets a watching tracker, triggers a whole tick or one of its queries, and
// waits for a change in the tracker's state before it checks the display, the signals or the
// recorded requests. Routes can be replaced between ticks, which is how a site that changes its
// answer is played. Replies arrive through the event loop, so a check made right after a tick,
// without a wait, would still see the old state.
class TestTrendTracker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tickRequests_data();
    void tickRequests();
    void neteaseWatchReplies();
    void neteaseUnknownGoodsRedirect();
    void neteasePageWithoutPeriod_data();
    void neteasePageWithoutPeriod();
    void yygLateSmallerCount();
    void yygLastSoldGoesWithGoods();
    void restartWaitsForNewGoodsReply();
    void yygUnknownGoods_data();
    void yygUnknownGoods();
    void chartZonesAndStatus();
    void drawnPeriodsKeptInStore();
    void winAnnouncedOnce();
    void slowServerOneOfEachInFlight();
    void transportErrorRenewsManagers();

private:
    // A tracker set up as the dashboard does for a signed-in account, watching.
    std::unique_ptr<TrendTracker> watching(int type, const QString &goods,
                                           const QString &nickname = QString());
    void tick(TrendTracker &tracker);

    std::unique_ptr<TrackerSites> m_sites;
    TestHttpServer *m_web = nullptr;    // the platform sites
    TestHttpServer *m_vendor = nullptr; // the vendor's data services
};

// "win.ini" holds the wins already announced; one left by an earlier test would silence the win
// that winAnnouncedOnce() expects. m_web and m_vendor are borrowed from m_sites and hold only as
// long as it does.
void TestTrendTracker::init()
{
    TestSupport::cleanWorkingDirectory();
    QFile::remove(QStringLiteral("win.ini"));
    m_sites = std::make_unique<TrackerSites>();
    m_web = &m_sites->web();
    m_vendor = &m_sites->vendor();
}

// Runs when the test's own tracker is already gone, so no tracker outlives the servers it talks
// to.
void TestTrendTracker::cleanup()
{
    m_web = nullptr;
    m_vendor = nullptr;
    m_sites.reset();
}

std::unique_ptr<TrendTracker> TestTrendTracker::watching(int type, const QString &goods,
                                                         const QString &nickname)
{
    return m_sites->watching(type, goods, nickname);
}

// One tick asks for the watch page, the balance and the chart. For Netease that is three requests
// to the platform, as the balance takes two, and one to the vendor; for Yyg it is two and one.
void TestTrendTracker::tick(TrendTracker &tracker)
{
    TrackerSites::tick(tracker);
}

// The targets are patterns anchored at both ends, so an added, missing or reordered parameter
// fails; just the time value is left open.
void TestTrendTracker::tickRequests_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QStringList>("webTargets");
    QTest::addColumn<QString>("chartTarget");

    QTest::newRow("netease")
        << PlatformType::Netease << QStringLiteral("1234")
        << QStringList{QStringLiteral("^/detail/1234\\.html$"),
                       QStringLiteral("^/cashier/money/query\\.do\\?pid=777&ver=0\\.0\\.1&token=") +
                           QString::fromLatin1(TrackerSites::kNeteaseToken) +
                           QStringLiteral("&t=14\\d{8}$"),
                       QStringLiteral("^/bonus/humlist\\.do\\?status=1%2C2%2C3%2C4%2C5%2C6%2C7&"
                                      "pageNum=1&pageSize=1&limit30d=1&token=") +
                           QString::fromLatin1(TrackerSites::kNeteaseToken) +
                           QStringLiteral("&t=14\\d{8}$")}
        << QStringLiteral("^/\\?goodsid=1234&num=10&t=\\d{10}$");
    // The order of these two counts: the test takes index 0 as the watch request and index 1 as
    // the member page when it picks the expected Referer.
    QTest::newRow("yyg") << PlatformType::Yyg << QStringLiteral("25001")
                         << QStringList{QStringLiteral(
                                            "^/JPData\\?action=getBarcodeRaffListByGoodsID&"
                                            "goodsID=25001&period=0&FIdx=1&EIdx=2&"
                                            "isCount=0&t=\\d{10}$"),
                                        QStringLiteral("^/member/$")}
                         << QStringLiteral("^/\\?goodsID=25001&num=10$");
}

void TestTrendTracker::tickRequests()
{
    QFETCH(int, type);
    QFETCH(QString, goods);
    QFETCH(QStringList, webTargets);
    QFETCH(QString, chartTarget);
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("9", "100", "60")));
    m_web->route("GET", "/JPData", ScriptedReply::ok(FakePages::yygWatch(3, 100, 40, 77)));
    m_sites->setDraws("{\"Lists\":[]}");
    auto tracker = watching(type, goods);
    QVERIFY(tracker);

    // The second round shows that the first left nothing marked as in flight, since otherwise a
    // request would be missing.
    for (int round = 0; round < 2; ++round) {
        m_web->clearRequests();
        m_vendor->clearRequests();
        tick(*tracker);
        QVERIFY(m_web->waitForRequests(webTargets.size()));
        QVERIFY(m_vendor->waitForRequests(1));
        // A balance request still out would keep the next tick from asking again.
        QVERIFY(TestSupport::waitFor([&] {
            return !tracker->watchInFlight() && !tracker->chartInFlight() &&
                   !tracker->balanceInFlight();
        }));
        const QList<RecordedRequest> web = m_web->requests();
        QCOMPARE(web.size(), webTargets.size());
        // With as many requests as patterns and no pattern used twice, each pattern must have had
        // exactly one request.
        QSet<int> matched;
        for (const RecordedRequest &request : web) {
            // Requests of one tick travel on parallel connections: any order on arrival.
            int i = 0;
            while (i < webTargets.size() && !QRegularExpression(webTargets.at(i))
                                                 .match(QString::fromUtf8(request.target))
                                                 .hasMatch())
                ++i;
            QVERIFY2(i < webTargets.size() && !matched.contains(i), request.target.constData());
            matched.insert(i);
            if (type == PlatformType::Netease) {
                QCOMPARE(request.header("User-Agent"), kDesktopAgent);
                QCOMPARE(request.header("Content-Type"),
                         QByteArray("application/x-www-form-urlencoded"));
            } else {
                // The request goes to the loopback server, but the Host header must carry the name
                // set for this role. The Referer depends on the request: the site's root for the
                // watch, the cart page for the balance.
                const QString host = HostRoles::hostHeader(HostRole::YygWeixin);
                const QByteArray referer =
                    (i == 0 ? m_web->baseUrl() + QStringLiteral("/")
                            : m_web->baseUrl() + QStringLiteral("/mycart/index.do"))
                        .toUtf8();
                QCOMPARE(request.header("Referer"), referer);
                QCOMPARE(request.header("Host"), host.toUtf8());
                QCOMPARE(request.header("User-Agent"), kYygAgent);
                QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
                QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
                // An absent header reads as an empty value: these requests must not have the
                // content type that the others send.
                QCOMPARE(request.header("Content-Type"), QByteArray());
                // The order on the wire is checked too. indexOf() would give -1 for an absent
                // name, but the comparisons above have already shown that all four are there.
                const QList<QByteArray> names = request.headerNames();
                QVERIFY(names.indexOf("Referer") < names.indexOf("Host"));
                QVERIFY(names.indexOf("Host") < names.indexOf("Pragma"));
                QVERIFY(names.indexOf("Pragma") < names.indexOf("Cache-Control"));
            }
        }
        const QList<RecordedRequest> vendor = m_vendor->requests();
        QCOMPARE(vendor.size(), 1);
        QVERIFY2(QRegularExpression(chartTarget)
                     .match(QString::fromUtf8(vendor.first().target))
                     .hasMatch(),
                 vendor.first().target.constData());
        // The vendor gets the desktop agent for both platforms, also when the platform's own
        // requests use kYygAgent.
        QCOMPARE(vendor.first().header("User-Agent"), kDesktopAgent);
        QCOMPARE(vendor.first().header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
    }
    // No route in this test sets these figures; they come from the replies TrackerSites gives by
    // itself.
    QCOMPARE(tracker->display().balance, type == PlatformType::Netease
                                             ? QStringLiteral("余额：1288\n红包：3")
                                             : QStringLiteral("余额：356\n福分：1280"));
}

void TestTrendTracker::neteaseWatchReplies()
{
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("301000009", "300", "120")));
    m_sites->setDraws("{\"Lists\":[]}");
    auto tracker = watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(tracker);
    QSignalSpy periods(tracker.get(), &TrendTracker::periodChanged);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->currentPeriod() == 301000009; }));
    QCOMPARE(periods.size(), 1);
    TrendDisplay shown = tracker->display();
    QCOMPARE(shown.periodTitle, QStringLiteral("正在进行第【301000009】期"));
    QCOMPARE(shown.goodsName, QStringLiteral("苹果手机"));
    QCOMPARE(shown.total, QStringLiteral("300"));
    QCOMPARE(shown.remaining, QStringLiteral("120"));
    QCOMPARE(shown.joined, QStringLiteral("180"));
    QCOMPARE(shown.progressMaximum, 300);
    QCOMPARE(shown.progressValue, 180);
    QCOMPARE(shown.bandSold, 180);
    QVERIFY(shown.buyEnabled && shown.autoBuyEnabled);
    QCOMPARE(tracker->totalText(), QStringLiteral("300"));
    QVERIFY(!tracker->watchInFlight());

    // The period sold out: the page has no price block while it is drawn.
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("301000009", "", "")));
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor(
        [&] { return tracker->display().periodTitle.contains(QStringLiteral("暂无")); }));
    shown = tracker->display();
    QCOMPARE(shown.periodTitle, QStringLiteral("暂无最新一期……"));
    QVERIFY(!shown.buyEnabled);
    QVERIFY(!shown.autoBuyEnabled);
    QCOMPARE(shown.joined, QStringLiteral("180"));
    QVERIFY(tracker->isWatching());
    QCOMPARE(periods.size(), 1);
}

// A redirect to the site's root is how an unknown goods id shows itself here. The tracker has to
// take it as an answer, give one notice and stop, timer included, rather than follow it or ask
// again at the next tick.
void TestTrendTracker::neteaseUnknownGoodsRedirect()
{
    ScriptedReply redirect = ScriptedReply::withStatus(302);
    redirect.headers.append({"Location", (m_web->baseUrl() + QStringLiteral("/")).toUtf8()});
    m_web->route("GET", "/detail/99999.html", redirect);
    auto tracker = watching(PlatformType::Netease, QStringLiteral("99999"));
    QVERIFY(tracker);
    QSignalSpy notices(tracker.get(), &TrendTracker::notice);
    QSignalSpy watchingChanged(tracker.get(), &TrendTracker::watchingChanged);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->isWatching(); }));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("此商品ID不存在"));
    QVERIFY(!tracker->timer()->isActive());
    QCOMPARE(watchingChanged.size(), 1);
    // The root page itself is never asked for.
    QCOMPARE(m_web->requestCount(), 1);
}

// Pages that arrive with success but give no usable period. The fake page takes the period text as
// it is, which is why 'abc' brings its own quotes.
void TestTrendTracker::neteasePageWithoutPeriod_data()
{
    QTest::addColumn<QByteArray>("page");
    const QByteArray good = FakePages::neteaseDetail(QStringLiteral("301000009"),
                                                     QStringLiteral("300"), QStringLiteral("120"));
    // Mirasim's "truncate" fault: the first half of the page, with its own length.
    QTest::newRow("cut page") << good.left(good.size() / 2);
    QTest::newRow("maintenance page")
        << QStringLiteral("<html><head><title>系统维护</title></head><body>维护中，请稍后再来"
                          "</body></html>")
               .toUtf8();
    QTest::newRow("period not a number") << FakePages::neteaseDetail(
        QStringLiteral("'abc'"), QStringLiteral("300"), QStringLiteral("120"));
    // 0 and -5 are readable numbers and still no periods; 0 is also what currentPeriod() gives
    // while none is known. With 100 remaining instead of 120, a page wrongly accepted would move
    // the progress from 180 to 200.
    QTest::newRow("period 0") << FakePages::neteaseDetail(
        QStringLiteral("0"), QStringLiteral("300"), QStringLiteral("100"));
    QTest::newRow("period below 0") << FakePages::neteaseDetail(
        QStringLiteral("-5"), QStringLiteral("300"), QStringLiteral("100"));
}

void TestTrendTracker::neteasePageWithoutPeriod()
{
    QFETCH(QByteArray, page);
    const QByteArray good = FakePages::neteaseDetail(QStringLiteral("301000009"),
                                                     QStringLiteral("300"), QStringLiteral("120"));
    m_web->route("GET", "/detail/1234.html", ScriptedReply::ok(good));
    m_sites->setDraws("{\"Lists\":[]}");
    auto tracker = watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(tracker);
    QSignalSpy periods(tracker.get(), &TrendTracker::periodChanged);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->currentPeriod() == 301000009; }));
    QVERIFY(TestSupport::waitFor([&] { return !tracker->watchInFlight(); }));
    // Copied once the first reply is fully dealt with, so later differences can only come from the
    // bad page.
    const TrendDisplay before = tracker->display();

    // The page without a readable period changes nothing and arms no rule.
    m_web->route("GET", "/detail/1234.html", ScriptedReply::ok(page));
    QSignalSpy shown(tracker.get(), &TrendTracker::displayChanged);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->watchInFlight(); }));
    // Shows that the bad page was really fetched: had the tick sent nothing, the checks below
    // would hold without proving anything.
    QCOMPARE(m_web->requestCount(), 2);
    QCOMPARE(periods.size(), 1);
    QCOMPARE(tracker->currentPeriod(), 301000009);
    QCOMPARE(tracker->lastPeriod(), 301000009);
    QCOMPARE(tracker->totalText(), QStringLiteral("300"));
    QCOMPARE(shown.size(), 0);
    const TrendDisplay after = tracker->display();
    QCOMPARE(after.periodTitle, before.periodTitle);
    QCOMPARE(after.remaining, before.remaining);
    QCOMPARE(after.progressValue, before.progressValue);
    QVERIFY(after.buyEnabled);

    // The good page again is the same period: still no new one.
    m_web->route("GET", "/detail/1234.html", ScriptedReply::ok(good));
    // Had the bad page reset the period, this one would count as new and periodChanged would come
    // a second time.
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->watchInFlight(); }));
    QCOMPARE(m_web->requestCount(), 3);
    QCOMPARE(periods.size(), 1);
    QVERIFY(tracker->isWatching());
}

void TestTrendTracker::yygLateSmallerCount()
{
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
    QVERIFY(tracker);
    m_web->route("GET", "/JPData", ScriptedReply::ok(FakePages::yygWatch(12, 300, 150, 5501)));
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->lastSold() == 150; }));
    QCOMPARE(tracker->display().periodTitle, QStringLiteral("第(12期)云"));
    QCOMPARE(tracker->codeId(), QStringLiteral("5501"));

    // An older count of the same period arrives late.
    m_web->route("GET", "/JPData", ScriptedReply::ok(FakePages::yygWatch(12, 300, 140, 5501)));
    tracker->onUpdateWatch();
    QVERIFY(
        TestSupport::waitFor([&] { return tracker->display().joined == QStringLiteral("140"); }));
    TrendDisplay shown = tracker->display();
    QCOMPARE(shown.remaining, QStringLiteral("150"));
    QCOMPARE(shown.progressValue, 150);
    QCOMPARE(shown.bandSold, 150);
    QCOMPARE(tracker->lastSold(), 150);

    // The next period starts the filter again.
    m_web->route("GET", "/JPData", ScriptedReply::ok(FakePages::yygWatch(13, 300, 5, 5502)));
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->lastPeriod() == 13; }));
    QCOMPARE(tracker->lastSold(), 5);
    QCOMPARE(tracker->display().remaining, QStringLiteral("295"));
    QVERIFY(tracker->display().buyEnabled);
}

void TestTrendTracker::yygLastSoldGoesWithGoods()
{
    // Two goods whose current periods share a number.
    m_web->route("GET", "/JPData", [](const RecordedRequest &request) {
        return ScriptedReply::ok(request.query().contains("goodsID=25001&")
                                     ? FakePages::yygWatch(12, 1000, 900, 5501)
                                     : FakePages::yygWatch(12, 300, 100, 6601));
    });
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
    QVERIFY(tracker);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->lastSold() == 900; }));
    QVERIFY(TestSupport::waitFor([&] { return !tracker->watchInFlight(); }));

    tracker->toggleWatch();
    tracker->setGoodsId(QStringLiteral("25002"));
    QVERIFY(tracker->toggleWatch());
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->codeId() == QStringLiteral("6601"); }));
    // The new goods' own count, although below the old goods' 900.
    QCOMPARE(tracker->lastSold(), 100);
    const TrendDisplay shown = tracker->display();
    QCOMPARE(shown.joined, QStringLiteral("100"));
    QCOMPARE(shown.remaining, QStringLiteral("200"));
    QCOMPARE(shown.progressMaximum, 300);
    QCOMPARE(shown.progressValue, 100);
    QCOMPARE(shown.bandSold, 100);
}

// A reply to the old goods must not pass for one to the new. The old page takes 400 ms and the new
// one 1500, so after the restart there is a stretch in which the balance and the old page have
// arrived and the new page has not. Buying has to stay off through all of it, since it would
// otherwise use the old goods' code id.
void TestTrendTracker::restartWaitsForNewGoodsReply()
{
    // Goods 25001 answers at once; 25002 only after its request has waited a while.
    auto oldDelayMs = std::make_shared<std::atomic<int>>(0);
    m_web->route("GET", "/JPData", [oldDelayMs](const RecordedRequest &request) {
        if (request.query().contains("goodsID=25001&")) {
            ScriptedReply reply = ScriptedReply::ok(FakePages::yygWatch(12, 999, 40, 123));
            // Read anew at each request, so the test can slow the old goods down later; the value
            // is atomic because the handler may run while the test changes it.
            reply.delayMs = *oldDelayMs;
            return reply;
        }
        ScriptedReply reply = ScriptedReply::ok(FakePages::yygWatch(30, 500, 7, 456));
        reply.delayMs = 1500;
        return reply;
    });
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
    QVERIFY(tracker);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->display().buyEnabled; }));
    QVERIFY(TestSupport::waitFor([&] { return !tracker->watchInFlight(); }));
    QCOMPARE(tracker->codeId(), QStringLiteral("123"));

    // A page of the old goods is still on its way when the user stops, types another
    // goods and starts again.
    *oldDelayMs = 400;
    m_web->clearRequests();
    tracker->onUpdateWatch();
    QVERIFY(m_web->waitForRequests(1));
    tracker->toggleWatch();
    tracker->setGoodsId(QStringLiteral("25002"));
    QVERIFY(tracker->toggleWatch());
    // Off at once on restart, before any reply: the code id and total from before belong to other
    // goods.
    QVERIFY(!tracker->display().buyEnabled);
    tracker->onUpdateWatch();
    // The balance answers first.
    QSignalSpy shown(tracker.get(), &TrendTracker::displayChanged);
    tracker->queryBalance();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->balanceInFlight() && shown.size() > 0; }));
    // Then the old goods' page: it is not this goods'.
    QVERIFY(TestSupport::waitFor([&] {
        // The balance request goes to the same server, so only /JPData is counted: one for the old
        // goods, one for the new.
        int pages = 0;
        for (const RecordedRequest &request : m_web->requests())
            pages += request.path() == "/JPData" ? 1 : 0;
        return pages == 2;
    }));
    QTest::qWait(600); // the old page's 400 ms, to prove it changes nothing
    // At this point 600 ms have passed since both requests were in: more than the old page's 400,
    // less than the new page's 1500.
    QVERIFY(!tracker->display().buyEnabled);
    QCOMPARE(tracker->codeId(), QString());
    QCOMPARE(tracker->totalText(), QString());
    QCOMPARE(tracker->currentPeriod(), 0);
    QVERIFY(tracker->watchInFlight()); // the new goods' request is still out

    // Only the new goods' own page enables buying, with its own values.
    QVERIFY(TestSupport::waitFor([&] { return tracker->display().buyEnabled; }));
    QCOMPARE(tracker->codeId(), QStringLiteral("456"));
    QCOMPARE(tracker->totalText(), QStringLiteral("500"));
    QCOMPARE(tracker->currentPeriod(), 30);
}

void TestTrendTracker::yygUnknownGoods_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no listItems") << QByteArray("{\"code\":-1};");
    // This reply has a list and a well-formed item; the id 0 alone marks the goods as unknown.
    QTest::newRow("code id 0") << FakePages::yygWatch(1, 100, 0, 0);
}

// Either answer ends the watch with a single notice. The display is checked too, because the
// second body has a period and a total that could otherwise enable buying.
void TestTrendTracker::yygUnknownGoods()
{
    QFETCH(QByteArray, body);
    m_web->route("GET", "/JPData", ScriptedReply::ok(body));
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("29999"));
    QVERIFY(tracker);
    QSignalSpy notices(tracker.get(), &TrendTracker::notice);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->isWatching(); }));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("此商品ID不存在"));
    QVERIFY(!tracker->display().buyEnabled);
}

// Follows one chart through three replies: period 20 still being drawn, then drawn, then no list
// at all. The chart shows what the latest reply lists, while drawnPeriods() gathers over the
// replies.
void TestTrendTracker::chartZonesAndStatus()
{
    m_sites->setDraws(FakePages::yygDraws({{20, QString(), 0},
                                           {19, QStringLiteral("b"), 100},
                                           {18, QStringLiteral("a"), 19},
                                           {17, QStringLiteral("c"), 20}},
                                          100));
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
    QVERIFY(tracker);
    QSignalSpy charts(tracker.get(), &TrendTracker::chartChanged);
    tracker->onUpdateChart();
    QVERIFY(charts.wait());
    const TrendChart &chart = tracker->chart();
    QCOMPARE(chart.points.size(), 4);
    QCOMPARE(chart.axisMaximum, 100);
    // With 100 as total the zones are 20 wide: 19 falls in the first, 20 in the second and 100 in
    // the last. Period 20 is not drawn, so its position 0 is left out and does not add to the
    // first zone.
    QCOMPARE(chart.zones, (std::array<int, 5>{1, 1, 0, 0, 1}));
    QCOMPARE(chart.points.last().luckyPos, 0);
    QCOMPARE(chart.points.last().label, QStringLiteral("000020"));
    QCOMPARE(chart.points.last().buyCount, QString());
    QCOMPARE(chart.points.first().period, QStringLiteral("17"));
    QCOMPARE(tracker->display().status, QStringLiteral("20期：正在开奖..."));
    // The zone line judges the counted periods with their own totals; the backtest gets
    // every drawn period once, oldest first, however often the chart lists it.
    QCOMPARE(chart.significance.periods, 3);
    QCOMPARE(chart.significance.pValue,
             ZoneSignificance::test({{100, 100}, {19, 100}, {20, 100}}).pValue);
    // Writes a period as number:position/total, so a failed comparison prints readable text.
    auto drawn = [&tracker] {
        QStringList periods;
        for (const Backtest::DrawnPeriod &p : tracker->drawnPeriods())
            periods << QStringLiteral("%1:%2/%3").arg(p.period).arg(p.position).arg(p.total);
        return periods;
    };
    QCOMPARE(drawn(), (QStringList{"17:20/100", "18:19/100", "19:100/100"}));

    m_sites->setDraws(
        FakePages::yygDraws({{20, QStringLiteral("d"), 55}, {19, QStringLiteral("b"), 100}}, 100));
    tracker->onUpdateChart();
    QVERIFY(charts.wait());
    QCOMPARE(tracker->display().status, QStringLiteral("<b>20期获奖者: d (购买3次)</b>"));
    // Counted afresh from the two listed periods: 55 is in the middle zone and 100 in the last.
    // Periods 17 and 18 have left the chart but stay in the list below, and 19 is in there once
    // although both replies had it.
    QCOMPARE(tracker->chart().zones, (std::array<int, 5>{0, 0, 1, 0, 1}));
    QCOMPARE(tracker->chart().significance.periods, 2);
    QCOMPARE(drawn(), (QStringList{"17:20/100", "18:19/100", "19:100/100", "20:55/100"}));

    // The goods has no draw list: it does not exist.
    m_sites->setDraws("{\"Status\":1}");
    QSignalSpy notices(tracker.get(), &TrendTracker::notice);
    tracker->onUpdateChart();
    QVERIFY(TestSupport::waitFor([&] { return !tracker->isWatching(); }));
    QCOMPARE(notices.size(), 1);
}

// The chart's drawn periods reach the ledger's store once each, so a tracker of a later run
// replays them too; a list of another goods than the watched one is not kept.
void TestTrendTracker::drawnPeriodsKeptInStore()
{
    auto texts = [](const QVector<Backtest::DrawnPeriod> &periods) {
        QStringList out;
        for (const Backtest::DrawnPeriod &p : periods)
            out << QStringLiteral("%1:%2/%3").arg(p.period).arg(p.position).arg(p.total);
        return out;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    {
        // Declared before the tracker, which gets a plain pointer to it, so the tracker goes
        // first. The end of the block closes the store before a second one opens the same path.
        LedgerStore store(path);
        QVERIFY(store.isOpen());
        m_sites->setDraws(FakePages::yygDraws(
            {{20, QString(), 0}, {19, QStringLiteral("b"), 100}, {18, QStringLiteral("a"), 19}},
            100));
        auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
        QVERIFY(tracker);
        tracker->setPeriodStore(&store);
        QSignalSpy charts(tracker.get(), &TrendTracker::chartChanged);
        tracker->onUpdateChart();
        QVERIFY(charts.wait());
        m_sites->setDraws(FakePages::yygDraws(
            {{20, QStringLiteral("d"), 55}, {19, QStringLiteral("b"), 100}}, 100));
        tracker->onUpdateChart();
        QVERIFY(charts.wait());
        // The goods field edited while watching: that goods' list is not the watched one's.
        tracker->setGoodsId(QStringLiteral("25002"));
        // If this list were kept under either goods, 7:3/50 would turn up in one of the two reads
        // below.
        m_sites->setDraws(FakePages::yygDraws({{7, QStringLiteral("e"), 3}}, 50));
        tracker->onUpdateChart();
        QVERIFY(charts.wait());
        // The reads below go to the database by its path and not through this store, so what is
        // still waiting must be written first.
        QVERIFY(store.flush());
        QCOMPARE(
            texts(LedgerStore::readDrawnPeriods(path, PlatformType::Yyg, QStringLiteral("25001"))),
            (QStringList{"18:19/100", "19:100/100", "20:55/100"}));
        QVERIFY(LedgerStore::readDrawnPeriods(path, PlatformType::Yyg, QStringLiteral("25002"))
                    .isEmpty());
    }
    // A later run: the chart lists only the newest period, the backtest has all of them.
    LedgerStore store(path);
    m_sites->setDraws(FakePages::yygDraws({{21, QStringLiteral("f"), 2}}, 80));
    auto tracker = watching(PlatformType::Yyg, QStringLiteral("25001"));
    QVERIFY(tracker);
    tracker->setPeriodStore(&store);
    QSignalSpy charts(tracker.get(), &TrendTracker::chartChanged);
    tracker->onUpdateChart();
    QVERIFY(charts.wait());
    // The tracker's own list starts empty in each run; knownPeriods() joins it with the stored
    // one, oldest first, and each period keeps its own total, 80 for the new one and 100 for the
    // others.
    QCOMPARE(texts(tracker->drawnPeriods()), (QStringList{"21:2/80"}));
    QCOMPARE(texts(tracker->knownPeriods()),
             (QStringList{"18:19/100", "19:100/100", "20:55/100", "21:2/80"}));
}

// The chart lists a won period again at each tick, so a win is remembered by period and goods
// together, in the tracker and in "win.ini". The name must match exactly, letter case included.
void TestTrendTracker::winAnnouncedOnce()
{
    const QString me = QStringLiteral("Qingfeng清风2016");
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("301000009", "100", "60")));
    m_web->route("GET", "/detail/5678.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("301000009", "100", "60")));
    // Only the first is a win: the others differ in letter case only.
    m_sites->setDraws(
        FakePages::neteaseDraws({{301000008, me, 50},
                                 {301000007, QStringLiteral("qingfeng清风2016"), 10},
                                 {301000006, QStringLiteral("QINGFENG清风2016"), 3}}));
    auto tracker = watching(PlatformType::Netease, QStringLiteral("1234"), me);
    QVERIFY(tracker);
    QSignalSpy wins(tracker.get(), &TrendTracker::won);
    QSignalSpy charts(tracker.get(), &TrendTracker::chartChanged);
    for (int i = 0; i < 30; ++i) {
        tick(*tracker);
        // Waiting for each chart makes sure that all 30 lists were read; ticks that skip a chart
        // still in flight would prove less.
        QVERIFY(TestSupport::waitFor([&] { return charts.size() == i + 1; }));
    }
    QCOMPARE(wins.size(), 1);
    QCOMPARE(wins.first().at(0).toString(), QStringLiteral("301000008"));
    QCOMPARE(wins.first().at(1).toString(), QStringLiteral("1234"));
    QSettings record(QStringLiteral("win.ini"), QSettings::IniFormat);
    // The key is the period followed directly by the goods id: 301000008 and 1234. The count of
    // keys shows that the two other spellings left no record.
    QCOMPARE(record.value(QStringLiteral("3010000081234")).toInt(), 1);
    QCOMPARE(record.allKeys().size(), 1);

    // The same period number of another goods is another win.
    tracker->toggleWatch();
    tracker->setGoodsId(QStringLiteral("5678"));
    QVERIFY(tracker->toggleWatch());
    // Both goods get the same draw list, so the period and winner are identical and the goods id
    // alone makes this a new win.
    tick(*tracker);
    QVERIFY(TestSupport::waitFor([&] { return wins.size() == 2; }));
    QCOMPARE(wins.last().at(1).toString(), QStringLiteral("5678"));
    tick(*tracker);
    QVERIFY(TestSupport::waitFor([&] { return !tracker->chartInFlight(); }));
    QCOMPARE(wins.size(), 2);

    // Another window (a later run) finds both in "win.ini".
    TrendTracker other;
    QVERIFY(other.loadNoticeRecord(QStringLiteral("301000008"), QStringLiteral("1234")));
    QVERIFY(other.loadNoticeRecord(QStringLiteral("301000008"), QStringLiteral("5678")));
    QVERIFY(!other.loadNoticeRecord(QStringLiteral("301000007"), QStringLiteral("1234")));
}

// Holds back the chart and both balance answers for 1500 ms while the watch page comes at once.
// Ticks must go on fetching the page without piling up further requests of the slow kinds, so the
// eight ticks have to be done before the first slow answer arrives.
void TestTrendTracker::slowServerOneOfEachInFlight()
{
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("9", "100", "60")));
    m_sites->setDraws(FakePages::neteaseDraws({{8, QStringLiteral("a"), 5}}));
    auto tracker = watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(tracker);
    ScriptedReply slowDraws = ScriptedReply::json(m_sites->draws());
    slowDraws.delayMs = 1500;
    m_vendor->route("GET", "/", slowDraws);
    ScriptedReply slowMoney = ScriptedReply::json("{\"code\":0,\"result\":{\"coinbalance\":5}}");
    slowMoney.delayMs = 1500;
    m_web->route("GET", "/cashier/money/query.do", slowMoney);
    ScriptedReply slowPackets =
        ScriptedReply::json("{\"code\":0,\"result\":{\"cntDetail\":{\"8\":1}}}");
    slowPackets.delayMs = 1500;
    m_web->route("GET", "/bonus/humlist.do", slowPackets);

    // Compares the path without its query, since the time in the query differs between requests.
    const auto count = [](const TestHttpServer &server, const QByteArray &path) {
        int n = 0;
        for (const RecordedRequest &request : server.requests())
            n += request.path() == path ? 1 : 0;
        return n;
    };
    // Eight ticks, each after the last one's watch page came back, while the
    // slow answers are still out.
    for (int i = 0; i < 8; ++i) {
        // Needs both a new page request and an idle watch: idle alone would also be true before
        // the tick had sent anything.
        const int pages = count(*m_web, "/detail/1234.html");
        tick(*tracker);
        QVERIFY(TestSupport::waitFor([&] {
            return count(*m_web, "/detail/1234.html") > pages && !tracker->watchInFlight();
        }));
    }
    QVERIFY(m_vendor->waitForRequests(1));
    QCOMPARE(count(*m_vendor, "/"), 1);
    QCOMPARE(count(*m_web, "/cashier/money/query.do"), 1);
    QCOMPARE(count(*m_web, "/bonus/humlist.do"), 1);
    QVERIFY(count(*m_web, "/detail/1234.html") >= 1);

    // Once the answers are in, the next tick asks again.
    QVERIFY(TestSupport::waitFor(
        [&] { return tracker->display().balance == QStringLiteral("余额：5\n红包：1"); }));
    // The balance text needs both of its answers, 5 from one and 1 from the other; with the chart
    // idle as well, nothing holds back the requests of the next tick.
    QVERIFY(TestSupport::waitFor([&] { return !tracker->chartInFlight(); }));
    tick(*tracker);
    QVERIFY(TestSupport::waitFor(
        [&] { return count(*m_vendor, "/") == 2 && count(*m_web, "/bonus/humlist.do") == 2; }));
    QCOMPARE(count(*m_web, "/cashier/money/query.do"), 2);
}

void TestTrendTracker::transportErrorRenewsManagers()
{
    ScriptedReply dropped;
    dropped.dropConnection = true;
    m_web->route("GET", "/detail/1234.html", dropped);
    auto tracker = watching(PlatformType::Netease, QStringLiteral("1234"));
    QVERIFY(tracker);
    QNetworkAccessManager *first = tracker->dataManager();
    QPointer<QNetworkAccessManager> firstGuard(first);
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->dataManager() != first; }));
    QVERIFY(!tracker->watchInFlight());
    QVERIFY(tracker->isWatching());
    // The replaced manager goes once idle, not with the tracker.
    QVERIFY(TestSupport::waitFor([&] { return firstGuard.isNull(); }));

    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail("77", "100", "1")));
    tracker->onUpdateWatch();
    QVERIFY(TestSupport::waitFor([&] { return tracker->currentPeriod() == 77; }));
    // The new manager still carries the session.
    QCOMPARE(NeteaseLogin::sessionToken(tracker->cookieStore()->getCookies()),
             QString::fromLatin1(TrackerSites::kNeteaseToken));
}

// The tests need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTrendTracker)
#include "tst_trendtracker.moc"
