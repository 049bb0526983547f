// Resident memory of Miradesk's windows over a long watch: the main window with
// the demo user's six sub-accounts signed in and five dashboards watching a goods
// item each, against a Mirasim whose clock runs ten times faster than real time,
// so periods sell out and are drawn all along.
//
// usage: bench_deskmemory [seconds]   (default 600)
//
// VmRSS (/proc/self/status) is read at a tenth of the run (one minute of the full
// run) and at its end. The goal is at most 80 MB and under 10 % growth between the
// two; the last line (RESULT ...) says whether this run met it. Memory of windows
// that stopped watching says nothing, so every dashboard must have had watch
// replies in every ten seconds of the run (the whole run when it is shorter).
#include "bench/trend/WatchingDesk.h"
#include "shell/platform/HeapTuning.h"
#include "tests/support/DemoDesk.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace WatchingDesk;

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "bench_deskmemory: %s\n", what);
    std::exit(1);
}

// The watch replies one dashboard received, per stretch of the run. They are counted on
// the tracker's data manager; after a network error the tracker takes a fresh one, which
// follow() picks up (the old one still reports the replies it had under way).
struct WatchReplies
{
    TrendTracker *tracker = nullptr;
    QPointer<QNetworkAccessManager> counted;
    int total = 0;
    int inStretch = 0;
    int fewestPerStretch = -1;
    std::vector<QMetaObject::Connection> connections;

    // The windows outlive the count: their last replies must not reach it.
    ~WatchReplies()
    {
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
    }

    void follow()
    {
        QNetworkAccessManager *manager = tracker->dataManager();
        if (manager == counted)
            return;
        counted = manager;
        connections.push_back(QObject::connect(
            manager, &QNetworkAccessManager::finished, tracker, [this](QNetworkReply *reply) {
                if (reply->error() == QNetworkReply::NoError &&
                    !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() &&
                    TrendProtocol::route(reply->url().toString()) ==
                        TrendProtocol::ReplyKind::WatchPage) {
                    ++total;
                    ++inStretch;
                }
            }));
    }
    void endStretch()
    {
        fewestPerStretch = fewestPerStretch < 0 ? inStretch : std::min(fewestPerStretch, inStretch);
        inStretch = 0;
    }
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

    // config.ini, log.txt, win.ini and hosts.ini of this run only.
    QTemporaryDir runDir;
    if (!runDir.isValid() || !QDir::setCurrent(runDir.path()))
        fail("no working folder");
    MirasimProcess sim;
    const QString startError = startDesk(app, sim, QStringLiteral("10"));
    if (!startError.isEmpty())
        fail(qPrintable(startError));

    DemoDesk desk;
    if (!desk.signIn(30000))
        fail("no main window");
    MainWindow *main = desk.mainWindow();
    const QString signInError = signInAll(sim, main);
    if (!signInError.isEmpty())
        fail(qPrintable(signInError));

    // Five dashboards, each watching a goods item of its platform.
    const QList<Watch> watches = openDashboards(sim, main, 5);
    if (watches.size() != 5)
        fail("no dashboard");
    QList<int> chartReplies;
    std::vector<WatchReplies> watchReplies(size_t(watches.size()));
    for (const Watch &watch : watches) {
        BetWidget *trend = watch.trend();
        trend->goodsIdEdit()->setText(watch.goodsId());
        if (!startWatching(trend))
            fail("a dashboard does not watch");
        const int index = chartReplies.size();
        chartReplies << 0;
        QObject::connect(trend->tracker(), &TrendTracker::chartChanged, trend,
                         [&chartReplies, index] { ++chartReplies[index]; });
        watchReplies[size_t(index)].tracker = trend->tracker();
        watchReplies[size_t(index)].follow();
    }

    const qint64 firstMark = qint64(seconds) * 100; // a tenth of the run, in ms
    const qint64 runMs = qint64(seconds) * 1000;
    const int stretches = std::max(1, seconds / 10);
    qint64 first = -1;
    QElapsedTimer clock;
    clock.start();
    for (int stretch = 1; stretch <= stretches; ++stretch) {
        const qint64 stretchEnd = runMs * stretch / stretches;
        while (clock.elapsed() < stretchEnd) {
            qint64 until = std::min(stretchEnd, clock.elapsed() + 500);
            if (first < 0)
                until = std::min(until, firstMark);
            runFor(until - clock.elapsed());
            if (first < 0 && clock.elapsed() >= firstMark)
                first = statusKb("VmRSS:");
            for (WatchReplies &replies : watchReplies)
                replies.follow();
        }
        for (WatchReplies &replies : watchReplies)
            replies.endStretch();
    }
    const qint64 last = statusKb("VmRSS:");
    const qint64 peak = statusKb("VmHWM:");

    const double growth = first > 0 ? 100.0 * double(last - first) / double(first) : 0.0;
    QStringList replies;
    for (int count : chartReplies)
        replies << QString::number(count);
    QStringList watched;
    int watching = 0;
    for (const WatchReplies &count : watchReplies) {
        watched << QStringLiteral("%1 (fewest %2 in %3 s)")
                       .arg(count.total)
                       .arg(count.fewestPerStretch)
                       .arg(seconds / stretches);
        if (count.fewestPerStretch > 0)
            ++watching;
    }
    std::fprintf(stderr, "bench_deskmemory: watch replies per dashboard: %s\n",
                 qPrintable(watched.join(QStringLiteral(", "))));
    std::fprintf(stderr,
                 "bench_deskmemory: %d s, 6 sub-accounts signed in, %d dashboards watching\n"
                 "  chart replies per dashboard: %s\n"
                 "  VmRSS at %.0f s: %.1f MB\n"
                 "  VmRSS at %d s: %.1f MB\n"
                 "  growth: %.1f %%\n"
                 "  VmHWM (peak): %.1f MB\n",
                 seconds, int(watches.size()), qPrintable(replies.join(QStringLiteral(" "))),
                 firstMark / 1000.0, first / 1024.0, seconds, last / 1024.0, growth, peak / 1024.0);

    // Machine-readable lines for scripts/bench.
    // The memory of a run whose dashboards stopped watching is not judged.
    const bool watchedThroughout = watching == int(watchReplies.size());
    std::printf("RESULT dashboards_watching_throughout=%d/%d goal=all met=%s\n", watching,
                int(watchReplies.size()), watchedThroughout ? "yes" : "no");
    std::printf("RESULT rss_end_mb=%.1f goal=<=80 met=%s\n", last / 1024.0,
                watchedThroughout && last > 0 && last / 1024.0 <= 80.0 ? "yes" : "no");
    std::printf("RESULT rss_growth_pct=%.1f goal=<10 met=%s\n", growth,
                watchedThroughout && first > 0 && growth < 10.0 ? "yes" : "no");

    desk.close();
    sim.stop();
    return 0;
}
