// Where the trend tracker follows a redirect of the platform: only over the
// web, to the platform's and the vendor's hosts, a few hops at most. A file:
// target is never opened (a named pipe there froze every window).
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/core/NetworkManager.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QAtomicInt>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Lets a QVariant hold the outcome, which the spy on Purchaser::finished needs to hand it back
// through value<PurchaseOutcome>(). The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

// A named pipe that notices being opened for reading: a thread waits to open
// it for writing, which succeeds only once a reader opens it.
class PipeWatch
{
public:
    // The thread starts even if mkfifo() fails: its open() has no O_CREAT, so it fails on the
    // absent path and the thread ends. A test checks made() first, since without a pipe opened()
    // would be false for the wrong reason.
    explicit PipeWatch(const QString &path) : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread.reset(QThread::create([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0) {
                // An open() released by the destructor's own reader is not to be counted.
                if (!m_stopping.loadAcquire())
                    m_opened.storeRelease(1);
                ::close(fd); // the reader sees the end at once
            }
        }));
        m_thread->start();
    }

    // The order matters. The flag is set before the reader opens, so the released writer sees it.
    // O_NONBLOCK makes the open return even when the writer has already gone. The reader stays
    // open until wait() returns, so a thread that has not reached its open() yet finds it there
    // and cannot hang.
    ~PipeWatch()
    {
        // Unblocks the waiting writer with a reader of our own.
        m_stopping.storeRelease(1);
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        m_thread->wait();
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_path.constData());
    }

    bool made() const { return m_made; }
    bool opened() const { return m_opened.loadAcquire() != 0; }

private:
    QByteArray m_path;
    bool m_made = false;
    QAtomicInt m_opened;
    QAtomicInt m_stopping;
    std::unique_ptr<QThread> m_thread;
};

// The cookie's domain is the loopback address, so that it belongs to requests sent to the test
// server.
CookieSource neteaseSession()
{
    auto store = QSharedPointer<NetworkCookie>::create();
    QNetworkCookie cookie("OTOKEN_DUOBAO", "otoken-redirects");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    store->setCookies({cookie});
    return store;
}

// The target goes out unchanged, so a test can give a full address, a file: address or a bare
// path.
ScriptedReply redirectTo(const QByteArray &location)
{
    ScriptedReply reply = ScriptedReply::withStatus(302);
    reply.headers.append({"Location", location});
    return reply;
}

} // namespace

// Lets a loopback platform site answer with redirects and checks where the tracker and the
// purchaser go next. A second server and a named pipe are the forbidden targets; both record a
// visit, so a redirect wrongly followed leaves a trace. Since most checks prove that nothing
// happens, they first wait for the request that got the redirect and then for a further while.
class TestTrendRedirects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<PurchaseOutcome>(); }

    // Runs before each row with fresh servers, whose addresses are known only now; the hosts file
    // is therefore written last, after the clean-up. The foreign server answers with success, so a
    // visit there would not fail and go unnoticed.
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        m_web.reset(new TestHttpServer);
        m_foreign.reset(new TestHttpServer);
        m_web->setFallback([](const RecordedRequest &) { return ScriptedReply::json("{}"); });
        m_foreign->setFallback([](const RecordedRequest &) { return ScriptedReply::ok("x"); });
        TestSupport::writeHostsIni({{HostRole::NeteaseWeb, m_web->baseUrl()},
                                    {HostRole::VendorNeteaseData, m_web->baseUrl()}});
    }

    void cleanup()
    {
        m_web.reset();
        m_foreign.reset();
    }

    void watchPageRedirectToANamedPipeIsNotOpened()
    {
        QTemporaryDir dir;
        // Declared after the directory, so the pipe is released and unlinked before the directory
        // is removed.
        PipeWatch pipe(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(pipe.made());
        m_web->route(
            "GET", "/detail/1231.html",
            redirectTo(QUrl::fromLocalFile(dir.filePath(QStringLiteral("pipe"))).toEncoded()));
        auto tracker = watching();
        tracker->onUpdateWatch();
        QVERIFY(m_web->waitForRequests(1));
        // Proving that nothing follows: the redirect is refused, and the next tick asks again.
        QTest::qWait(500);
        QVERIFY(!pipe.opened());
        tracker->onUpdateWatch();
        // The second request also shows that the refused redirect did not leave the watch waiting
        // for an answer.
        QVERIFY(m_web->waitForRequests(2));
        QVERIFY(!pipe.opened());
    }

    void watchPageRedirectToAForeignHostIsNotFollowed()
    {
        m_web->route("GET", "/detail/1231.html",
                     redirectTo(m_foreign->baseUrl().toUtf8() + "/detail/1231.html"));
        auto tracker = watching();
        tracker->onUpdateWatch();
        QVERIFY(m_web->waitForRequests(1));
        QTest::qWait(500);
        QCOMPARE(m_foreign->requestCount(), 0);
        // The watch is not held up by the refused answer.
        tracker->onUpdateWatch();
        QVERIFY(m_web->waitForRequests(2));
    }

    void redirectLoopEndsAfterTheHopLimit()
    {
        m_web->route("GET", "/detail/1231.html", redirectTo("/detail/1231.html"));
        auto tracker = watching();
        tracker->onUpdateWatch();
        // The first request plus one for each hop: a limit of 3 would give 4. The exact count
        // after the pause shows that the loop ends there.
        QVERIFY(m_web->waitForRequests(1 + Net::kMaxRedirectHops));
        QTest::qWait(500);
        QCOMPARE(m_web->requestCount(), 1 + Net::kMaxRedirectHops);
    }

    // The rows hold placeholders because Qt Test builds the table before init() and the test body
    // run, when neither the foreign server nor the pipe exists.
    void purchaseRedirectOffThePlatformIsUnknown_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("named pipe") << QStringLiteral("%PIPE%");
        QTest::newRow("foreign host") << QStringLiteral("%FOREIGN%/cart/index.do");
    }

    // The cart step answers with a redirect off the platform: not followed, and, as
    // any answer the chain does not expect, the purchase ends unknown.
    void purchaseRedirectOffThePlatformIsUnknown()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString pipePath = dir.filePath(QStringLiteral("pipe"));
        PipeWatch pipe(pipePath);
        QVERIFY(pipe.made());
        target.replace(QStringLiteral("%PIPE%"), QUrl::fromLocalFile(pipePath).toString())
            .replace(QStringLiteral("%FOREIGN%"), m_foreign->baseUrl());
        m_web->route("GET", "/cashier/money/query.do",
                     ScriptedReply::json("{\"code\":0,\"result\":{\"coinbalance\":100}}"));
        m_web->route("GET", "/detail/1231.html",
                     ScriptedReply::ok("<html><body>\n<script>var info = { period : 301000009, "
                                       "gname : 'x', totalTimes : 300, x : 0 };</script>\n"
                                       "<div class=\"m-detail-main-one-price\">总需人次300</div>\n"
                                       "<div class=\"m-detail-main-one-remain\">剩余人次120</div>\n"
                                       "</body></html>"));
        m_web->route("GET", "/cart/index.do", redirectTo(target.toUtf8()));

        TrendTracker tracker;
        tracker.setUserID(777);
        tracker.setCookieStore(neteaseSession());
        tracker.setType(PlatformType::Netease);
        tracker.setAccountInfo(QStringLiteral("alice"), QStringLiteral("alice"));
        tracker.setGoodsId(QStringLiteral("1231"));
        tracker.timer()->setInterval(3600 * 1000);
        // No tick has been made yet, so the set-up calls themselves must bring the balance in.
        // Balance, period and an idle watch are all awaited, so that the purchase gets as far as
        // the cart step.
        QVERIFY(TestSupport::waitFor([&] { return tracker.balance() > 0; }));
        QVERIFY(tracker.toggleWatch());
        tracker.onUpdateWatch();
        QVERIFY(TestSupport::waitFor(
            [&] { return tracker.currentPeriod() > 0 && !tracker.watchInFlight(); }));
        Purchaser purchaser(&tracker);
        QSignalSpy outcomes(&purchaser, &Purchaser::finished);
        QVERIFY(purchaser.startBuy(1));
        QVERIFY(outcomes.wait());
        QCOMPARE(outcomes.first().first().value<PurchaseOutcome>().kind, PurchaseOutcome::Unknown);
        QVERIFY(!pipe.opened());
        QCOMPARE(m_foreign->requestCount(), 0);
    }

private:
    // Gives a tracker that is already watching. The long interval is set before toggleWatch(), so
    // the timer makes no tick during a test, and the requests are cleared at the end, so the
    // counts in the tests start at 0 with their own first tick.
    std::unique_ptr<TrendTracker> watching()
    {
        auto tracker = std::make_unique<TrendTracker>();
        tracker->setUserID(0); // no balance queries
        tracker->setCookieStore(neteaseSession());
        tracker->setType(PlatformType::Netease);
        tracker->setAccountInfo(QStringLiteral("alice"), QString());
        tracker->setGoodsId(QStringLiteral("1231"));
        tracker->timer()->setInterval(3600 * 1000); // the test ticks by hand
        if (!tracker->toggleWatch())
            return nullptr;
        m_web->clearRequests();
        return tracker;
    }

    std::unique_ptr<TestHttpServer> m_web;
    std::unique_ptr<TestHttpServer> m_foreign;
};

// The QCoreApplication made here supplies the event loop that the timers, network replies and
// waits of these tests run on.
QTEST_GUILESS_MAIN(TestTrendRedirects)
#include "tst_trendredirects.moc"
