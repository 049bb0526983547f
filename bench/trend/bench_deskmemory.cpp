// Resident memory of Miradesk's windows over a long watch: the main window with
// the demo user's six sub-accounts signed in and five dashboards watching a goods
// item each, against a Mirasim whose clock runs ten times faster than real time,
// so periods sell out and are drawn all along.
//
// usage: bench_deskmemory [seconds] [dashboards]   (default 600 s, 5 dashboards)
//
// VmRSS (/proc/self/status) is read at a tenth of the run (one minute of the full
// run) and at its end. The goal is at most 80 MB and under 10 % growth between the
// two (both judged on runs of a minute or more), with every dashboard still watching all
// the way through: each one reads a watch reply in every five seconds of the run.
//
// With more than five dashboards (20 for the many-dashboard run) the five watch first for a
// tenth of the run (at least 10 s) and VmRSS is read; then the others open, each on a
// signed-in sub-account of the demo user in turn (the six are shared, as a user with twenty
// would have twenty), each watching a goods item of its own, and the run's seconds start.
// Goals: at most 4 MB more per added dashboard (VmRSS at a tenth of the run against the five),
// under 10 % growth from there to the end, and the GUI thread's responsiveness: a 10 ms probe
// timer's lateness, p99 under 16 ms (one frame) with all of them ticking.
// The RESULT lines say what this run met; it exits 1 when it missed a goal.
#include "bench/trend/WatchingDesk.h"
#include "shell/core/OpenDashboards.h"
#include "shell/platform/HeapTuning.h"
#include "trend/TrendProtocol.h"
#include "trend/WatchSource.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace WatchingDesk;

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "bench_deskmemory: %s\n", what);
    std::exit(1);
}

// The event loop as the program runs it (waiting for events, not polling), for `ms`.
void runLoopFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// Dashboards past the ones the main window opened, built as the main window builds one on a
// double click, on the signed-in sub-accounts in turn, each keyed apart and handed a goods
// item of its platform not watched yet. Empty on failure.
QList<Watch> openMoreDashboards(const MirasimProcess &sim, MainWindow *main,
                                const QList<Watch> &open, int count)
{
    QJsonArray goods[2];
    int nextGoods[2] = {0, 0};
    for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)}) {
        const int tab = PlatformType::tabIndex(type);
        goods[tab] = MirasimProcess::listOf(
            sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)));
        for (const Watch &watch : open)
            nextGoods[tab] += watch.type == type ? 1 : 0;
    }
    QList<UserInfoListItem *> accounts;
    for (UserInfoListItem *item : items(main)) {
        if (signedIn(item))
            accounts << item;
    }
    QList<Watch> out;
    for (int i = 0; i < count && !accounts.isEmpty(); ++i) {
        UserInfoListItem *item = accounts.at(i % accounts.size());
        const int type = item->subAccount().type;
        const int tab = PlatformType::tabIndex(type);
        if (nextGoods[tab] >= goods[tab].size())
            return {};
        const QString key = item->subAccount().avatarUrl + QStringLiteral("#%1").arg(i + 2);
        openDashboards().append(key);
        Watch watch;
        watch.dashboard = new DashboardWindow;
        watch.dashboard->setToken(main->token());
        watch.dashboard->setupAccount(item->subAccount(), item->cookieStore(), key);
        watch.dashboard->show();
        watch.type = type;
        watch.goods = goods[tab].at(nextGoods[tab]++).toObject();
        out << watch;
    }
    return out.size() == count ? out : QList<Watch>();
}

// How late a timer that should fire every `interval` ms fires: the GUI thread's
// responsiveness as a user feels it.
class LatenessProbe : public QObject
{
public:
    explicit LatenessProbe(int interval) : m_interval(interval)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_recording)
                m_lateMs.push_back(double(now - m_last) / 1e6 - m_interval);
            m_last = now;
        });
    }
    void start(bool recording)
    {
        m_recording = recording;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The q-quantile of the lateness recorded (negative: early), in ms.
    double quantile(double q) const
    {
        if (m_lateMs.empty())
            return -1;
        std::vector<double> sorted = m_lateMs;
        std::sort(sorted.begin(), sorted.end());
        return std::max(0.0, sorted.at(std::min(sorted.size() - 1, size_t(q * sorted.size()))));
    }
    size_t samples() const { return m_lateMs.size(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    int m_interval;
    bool m_recording = false;
    std::vector<double> m_lateMs;
};

} // namespace

int main(int argc, char *argv[])
{
    defaultEnvironment(MIRA_BIN_DIR_DEFAULT);
    // As Miradesk's main does, before any thread or window allocates.
    HeapTuning::apply();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 600;
    if (seconds < 2)
        fail("the run needs at least 2 seconds");
    const int dashboards = args.size() > 2 ? args.at(2).toInt() : 5;
    if (dashboards < 5)
        fail("at least 5 dashboards");
    const bool many = dashboards > 5;

    QTemporaryDir runDir;
    MirasimProcess sim;
    DemoDesk desk;
    const QString deskError = signedInDesk(app, runDir, sim, desk, QStringLiteral("10"));
    if (!deskError.isEmpty())
        fail(qPrintable(deskError));
    MainWindow *main = desk.mainWindow();

    // Five dashboards, each watching a goods item of its platform.
    QList<Watch> watches = openDashboards(sim, main, 5);
    if (watches.size() != 5)
        fail("no dashboard");
    qint64 rssOfFive = 0;
    if (many) {
        for (const Watch &watch : watches) {
            watch.trend()->goodsIdEdit()->setText(watch.goodsId());
            if (!startWatching(watch.trend()))
                fail("a dashboard does not watch");
        }
        runLoopFor(qMax<qint64>(10000, qint64(seconds) * 100));
        rssOfFive = statusKb("VmRSS:");
        const QList<Watch> more = openMoreDashboards(sim, main, watches, dashboards - 5);
        if (more.isEmpty())
            fail("cannot open the other dashboards");
        watches += more;
    }
    // Watch replies read without error, per dashboard and per five seconds of the run.
    const qint64 windowMs = 5000;
    const int windows = int(qMax<qint64>(1, qint64(seconds) * 1000 / windowMs));
    std::vector<std::vector<int>> watchReplies(size_t(watches.size()),
                                               std::vector<int>(size_t(windows), 0));
    QElapsedTimer runClock;
    QList<int> chartReplies;
    for (const Watch &watch : watches) {
        BetWidget *trend = watch.trend();
        if (!trend->tracker()->isWatching()) {
            trend->goodsIdEdit()->setText(watch.goodsId());
            if (!startWatching(trend))
                fail("a dashboard does not watch");
        }
        const int index = chartReplies.size();
        chartReplies << 0;
        QObject::connect(trend->tracker(), &TrendTracker::chartChanged, trend,
                         [&chartReplies, index] { ++chartReplies[index]; });
        std::vector<int> *counts = &watchReplies[size_t(index)];
        const std::shared_ptr<const WatchSource> source =
            WatchSource::of(trend->tracker()->platform().value());
        QObject::connect(trend->tracker()->dataManager(), &QNetworkAccessManager::finished, trend,
                         [counts, source, &runClock, windowMs](QNetworkReply *reply) {
                             if (!runClock.isValid() || reply->error() != QNetworkReply::NoError ||
                                 source->route(reply->url().toString()) !=
                                     TrendProtocol::ReplyKind::WatchPage)
                                 return;
                             const size_t window = size_t(runClock.elapsed() / windowMs);
                             if (window < counts->size())
                                 ++(*counts)[window];
                         });
    }

    runClock.start();
    LatenessProbe probe(10);
    probe.start(false);
    const qint64 firstMark = qint64(seconds) * 100; // a tenth of the run, in ms
    runLoopFor(firstMark);
    const qint64 first = statusKb("VmRSS:");
    probe.start(true); // the start has settled: from here on it counts
    runLoopFor(qint64(seconds) * 1000 - firstMark);
    const qint64 last = statusKb("VmRSS:");
    const qint64 peak = statusKb("VmHWM:");
    const double probeP99 = probe.quantile(0.99);
    const double perAdded =
        many ? double(first - rssOfFive) / 1024.0 / double(dashboards - 5) : 0.0;

    const double growth = first > 0 ? 100.0 * double(last - first) / double(first) : 0.0;
    QStringList replies;
    for (int count : chartReplies)
        replies << QString::number(count);
    QStringList watched;
    int gaps = 0; // five seconds in which a dashboard read no watch reply
    for (const std::vector<int> &counts : watchReplies) {
        int total = 0;
        for (int n : counts) {
            total += n;
            gaps += n == 0 ? 1 : 0;
        }
        watched << QString::number(total);
    }
    std::fprintf(stderr,
                 "bench_deskmemory: %d s, 6 sub-accounts signed in, %d dashboards watching\n"
                 "  watch replies per dashboard: %s (%d of %d five-second spans without one)\n"
                 "  chart replies per dashboard: %s\n"
                 "  VmRSS at %.0f s: %.1f MB\n"
                 "  VmRSS at %d s: %.1f MB\n"
                 "  growth: %.1f %%\n"
                 "  VmHWM (peak): %.1f MB\n"
                 "  probe lateness (10 ms timer, %zu samples): p50 %.2f ms, p99 %.2f ms, max %.2f "
                 "ms\n",
                 seconds, int(watches.size()), qPrintable(watched.join(QStringLiteral(" "))), gaps,
                 int(watches.size()) * windows, qPrintable(replies.join(QStringLiteral(" "))),
                 firstMark / 1000.0, first / 1024.0, seconds, last / 1024.0, growth, peak / 1024.0,
                 probe.samples(), probe.quantile(0.5), probeP99, probe.quantile(1.0));
    if (many) {
        std::fprintf(stderr,
                     "  VmRSS with 5 dashboards watching: %.1f MB; with %d: %.1f MB; "
                     "%.2f MB per added dashboard\n",
                     rssOfFive / 1024.0, dashboards, first / 1024.0, perAdded);
    }

    // Machine-readable lines for scripts/bench. Memory over less than a minute is mostly
    // the start settling: not judged (n/a); the smoke run judges the watching alone.
    const bool memoryJudged = seconds >= 60;
    const bool sizeMet = last > 0 && last / 1024.0 <= 80.0;
    const bool growthMet = first > 0 && growth < 10.0;
    const bool watchMet = gaps == 0;
    const auto verdict = [memoryJudged](bool met) {
        return !memoryJudged ? "n/a" : met ? "yes" : "no";
    };
    const bool perAddedMet = rssOfFive > 0 && perAdded <= 4.0;
    const bool probeMet = probe.samples() > 0 && probeP99 < 16.0;
    if (many) {
        // Eighty megabytes is the five dashboards' goal; with more it is reported.
        std::printf("RESULT rss_end_mb=%.1f goal=report met=n/a\n", last / 1024.0);
        std::printf("RESULT rss_per_added_dashboard_mb=%.2f goal=<=4 met=%s\n", perAdded,
                    verdict(perAddedMet));
    } else {
        std::printf("RESULT rss_end_mb=%.1f goal=<=80 met=%s\n", last / 1024.0, verdict(sizeMet));
    }
    std::printf("RESULT rss_growth_pct=%.1f goal=<10 met=%s\n", growth, verdict(growthMet));
    std::printf("RESULT watch_spans_missed=%d goal=0 met=%s\n", gaps, watchMet ? "yes" : "no");
    if (many)
        std::printf("RESULT probe_p99_late_ms=%.2f goal=<16 met=%s\n", probeP99, verdict(probeMet));

    desk.close();
    sim.stop();
    const bool memoryMet = many ? perAddedMet && growthMet : sizeMet && growthMet;
    return (!memoryJudged || (memoryMet && (!many || probeMet))) && watchMet ? 0 : 1;
}
