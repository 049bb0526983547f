// Resident memory of Miradesk's windows over a long watch: the main window with
// the demo user's six sub-accounts signed in and five dashboards watching a goods
// item each, against a Mirasim whose clock runs ten times faster than real time,
// so periods sell out and are drawn all along.
//
// usage: bench_deskmemory [seconds]   (default 600)
//
// VmRSS (/proc/self/status) is read at a tenth of the run (one minute of the full
// run) and at its end. The goal is at most 80 MB and under 10 % growth between the
// two (both judged on runs of a minute or more), with every dashboard still watching all
// the way through: each one reads a watch reply in every five seconds of the run.
// The RESULT lines say what this run met; it exits 1 when it missed a goal.
#include "bench/trend/WatchingDesk.h"
#include "shell/platform/HeapTuning.h"
#include "tests/support/DemoDesk.h"
#include "trend/TrendProtocol.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace WatchingDesk;

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "bench_deskmemory: %s\n", what);
    std::exit(1);
}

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
    // Watch replies read without error, per dashboard and per five seconds of the run.
    const qint64 windowMs = 5000;
    const int windows = int(qMax<qint64>(1, qint64(seconds) * 1000 / windowMs));
    std::vector<std::vector<int>> watchReplies(size_t(watches.size()),
                                               std::vector<int>(size_t(windows), 0));
    QElapsedTimer runClock;
    QList<int> chartReplies;
    for (const Watch &watch : watches) {
        BetWidget *trend = watch.trend();
        trend->goodsIdEdit()->setText(watch.goodsId());
        if (!startWatching(trend))
            fail("a dashboard does not watch");
        const int index = chartReplies.size();
        chartReplies << 0;
        QObject::connect(trend->tracker(), &TrendTracker::chartChanged, trend,
                         [&chartReplies, index] { ++chartReplies[index]; });
        std::vector<int> *counts = &watchReplies[size_t(index)];
        QObject::connect(trend->tracker()->dataManager(), &QNetworkAccessManager::finished, trend,
                         [counts, &runClock, windowMs](QNetworkReply *reply) {
                             if (!runClock.isValid() || reply->error() != QNetworkReply::NoError ||
                                 TrendProtocol::route(reply->url().toString()) !=
                                     TrendProtocol::ReplyKind::WatchPage)
                                 return;
                             const size_t window = size_t(runClock.elapsed() / windowMs);
                             if (window < counts->size())
                                 ++(*counts)[window];
                         });
    }

    runClock.start();
    const qint64 firstMark = qint64(seconds) * 100; // a tenth of the run, in ms
    runFor(firstMark);
    const qint64 first = statusKb("VmRSS:");
    runFor(qint64(seconds) * 1000 - firstMark);
    const qint64 last = statusKb("VmRSS:");
    const qint64 peak = statusKb("VmHWM:");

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
                 "  VmHWM (peak): %.1f MB\n",
                 seconds, int(watches.size()), qPrintable(watched.join(QStringLiteral(" "))), gaps,
                 int(watches.size()) * windows, qPrintable(replies.join(QStringLiteral(" "))),
                 firstMark / 1000.0, first / 1024.0, seconds, last / 1024.0, growth, peak / 1024.0);

    // Machine-readable lines for scripts/bench. Memory over less than a minute is mostly
    // the start settling: not judged (n/a); the smoke run judges the watching alone.
    const bool memoryJudged = seconds >= 60;
    const bool sizeMet = last > 0 && last / 1024.0 <= 80.0;
    const bool growthMet = first > 0 && growth < 10.0;
    const bool watchMet = gaps == 0;
    const auto verdict = [memoryJudged](bool met) {
        return !memoryJudged ? "n/a" : met ? "yes" : "no";
    };
    std::printf("RESULT rss_end_mb=%.1f goal=<=80 met=%s\n", last / 1024.0, verdict(sizeMet));
    std::printf("RESULT rss_growth_pct=%.1f goal=<10 met=%s\n", growth, verdict(growthMet));
    std::printf("RESULT watch_spans_missed=%d goal=0 met=%s\n", gaps, watchMet ? "yes" : "no");

    desk.close();
    sim.stop();
    return (!memoryJudged || (sizeMet && growthMet)) && watchMet ? 0 : 1;
}
