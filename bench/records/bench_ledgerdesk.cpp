// What ledger writes cost the trend windows: the demo user's dashboards watching a goods item
// each against Mirasim (ten times real speed), while attempts are written to the program's
// ledger from the GUI thread as the trend windows' recorders write them (a row when the first
// request goes, its outcome after).
//
// usage: bench_ledgerdesk [attempts=10000] [seconds=120]
//
// The run alternates one second without writes and one with them, so whatever else loads the
// machine weighs on both alike; the attempts are spread over the seconds with writes. Each tick
// of a trend window's timer (its watch, chart and rule handlers) is timed from the delivery of
// the timer's event to the return of its last handler (wall time, and the GUI thread's CPU
// time beside it). Goals: the tick handler's p99 with the writes within 10 % of its p99
// without them, and no write call blocking the GUI thread for more than 1 ms (a call the
// system preempted for other programs is counted and reported apart). Timings are judged
// when each kind of second saw at least 200 ticks (the default run); a shorter run reports
// them. Exits 1 when a judged goal is missed, a window never ticked in either kind of second,
// or the attempts did not all reach the ledger.
#include "bench/trend/WatchingDesk.h"
#include "trend/LedgerStore.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace WatchingDesk;

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "bench_ledgerdesk: %s\n", what);
    std::exit(1);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Times the delivery of the trend windows' timer events: the whole tick, every handler of it.
class TickTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    QHash<QObject *, int> timers;              // a trend window's timer → its dashboard's index
    bool writing = false;                      // which kind of second the tick falls in
    std::vector<double> quietMs, busyMs;       // wall time
    std::vector<double> quietCpuMs, busyCpuMs; // the GUI thread's CPU time
    std::vector<std::vector<int>> ticks;       // per dashboard: quiet, busy

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return QApplication::notify(receiver, event);
        const auto timer = timers.constFind(receiver);
        if (timer == timers.constEnd())
            return QApplication::notify(receiver, event);
        timespec cpuBefore{}, cpuAfter{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        const double cpuMs = double(cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 +
                             double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
        (writing ? busyMs : quietMs).push_back(ms);
        (writing ? busyCpuMs : quietCpuMs).push_back(cpuMs);
        ++ticks[size_t(*timer)][writing ? 1 : 0];
        return done;
    }
};

// The write calls' wall time on the GUI thread. A call during which the system took the CPU
// from the thread (an involuntary context switch: other programs' load) is kept apart from
// one that waited (a voluntary switch: the ledger's lock), which is the write's own doing.
struct WriteCalls
{
    std::vector<double> ms;
    double maxOwnMs = 0; // not preempted
    int preempted = 0;
    int waited = 0;
};

template <typename Call> void timeCall(WriteCalls &calls, Call call)
{
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    QElapsedTimer clock;
    clock.start();
    call();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    getrusage(RUSAGE_THREAD, &after);
    calls.ms.push_back(ms);
    if (after.ru_nivcsw != before.ru_nivcsw)
        ++calls.preempted;
    else
        calls.maxOwnMs = std::max(calls.maxOwnMs, ms);
    calls.waited += after.ru_nvcsw != before.ru_nvcsw ? 1 : 0;
}

LedgerAttempt sampleAttempt(int n)
{
    LedgerAttempt a;
    a.vendorUser = QStringLiteral("13800000000");
    a.account = QStringLiteral("bench");
    a.platform = PlatformType::Yyg;
    a.goodsId = QStringLiteral("1234");
    a.goodsName = QStringLiteral("苹果手机");
    a.period = 301000000 + n;
    a.quantity = 1 + n % 5;
    a.rule = 1 + n % 5;
    a.ruleLow = 100;
    a.ruleHigh = 150;
    a.soldAtTrigger = 120;
    a.triggeredMs = QDateTime::currentMSecsSinceEpoch();
    a.firstRequestMs = a.triggeredMs;
    return a;
}

} // namespace

int main(int argc, char *argv[])
{
    defaultEnvironment(MIRA_BIN_DIR_DEFAULT);
    TickTimingApplication app(argc, argv);
    // The working folder of this run only: config.ini, log.txt, hosts.ini and ledger.db.
    QTemporaryDir runDir;
    const QStringList args = app.arguments();
    const int attempts = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 120;
    if (attempts < 1 || seconds < 2)
        fail("usage: bench_ledgerdesk [attempts >= 1] [seconds >= 2]");

    MirasimProcess sim;
    DemoDesk desk;
    const QString deskError = signedInDesk(app, runDir, sim, desk, QStringLiteral("10"));
    if (!deskError.isEmpty())
        fail(qPrintable(deskError));
    const QList<Watch> watches = openDashboards(sim, desk.mainWindow(), 5);
    if (watches.isEmpty())
        fail("no dashboard");
    app.ticks.assign(size_t(watches.size()), std::vector<int>(2, 0));
    for (int i = 0; i < watches.size(); ++i) {
        BetWidget *trend = watches.at(i).trend();
        trend->goodsIdEdit()->setText(watches.at(i).goodsId());
        if (!startWatching(trend))
            fail("a dashboard does not watch");
        app.timers.insert(trend->tracker()->timer(), i);
    }
    // The watching settles (first replies, the charts drawn) before anything counts.
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    app.quietMs.clear();
    app.busyMs.clear();
    app.quietCpuMs.clear();
    app.busyCpuMs.clear();
    for (std::vector<int> &counts : app.ticks)
        counts.assign(2, 0);

    // The ledger the dashboards' recorders write to.
    LedgerStore *store = LedgerStore::shared();
    if (!store->isOpen())
        fail(qPrintable(store->errorText()));
    const int writeIntervalMs = 10;
    const int busyMs = seconds * 1000 / 2;
    const int perWrite = std::max(1, (attempts * writeIntervalMs + busyMs - 1) / busyMs);
    WriteCalls calls;
    calls.ms.reserve(size_t(attempts) * 2);
    int written = 0;
    QTimer writes;
    writes.setTimerType(Qt::PreciseTimer);
    writes.setInterval(writeIntervalMs);
    QObject::connect(&writes, &QTimer::timeout, [&] {
        if (!app.writing)
            return;
        for (int i = 0; i < perWrite && written < attempts; ++i, ++written) {
            LedgerAttempt a = sampleAttempt(written);
            timeCall(calls, [&] { store->add(a); });
            a.outcome = LedgerAttempt::Outcome::Succeeded;
            a.outcomeMs = QDateTime::currentMSecsSinceEpoch();
            a.outcomeText = QStringLiteral("下单成功");
            timeCall(calls, [&] { store->update(a); });
        }
    });
    writes.start();
    // Seconds without and with writes in turn, until the run's time is up and every attempt is
    // written (a slow machine writes on past the time, up to four times as long).
    QElapsedTimer runClock;
    QTimer phase;
    phase.setInterval(1000);
    int second = 0;
    QObject::connect(&phase, &QTimer::timeout, [&] {
        app.writing = ++second % 2 == 1;
        const qint64 ran = runClock.elapsed();
        if ((ran >= qint64(seconds) * 1000 && written >= attempts) || ran >= qint64(seconds) * 4000)
            QCoreApplication::exit(0);
    });
    runClock.start();
    phase.start();
    QCoreApplication::exec();
    app.writing = false;
    writes.stop();
    const bool committed = store->flush(120000);
    bool ok = false;
    int stored = 0;
    for (const LedgerAttempt &a : LedgerStore::readAll(store->path(), &ok))
        stored +=
            a.account == QStringLiteral("bench") && a.outcome == LedgerAttempt::Outcome::Succeeded
                ? 1
                : 0;

    QStringList perWindow;
    bool everyWindowTicked = true;
    for (const std::vector<int> &counts : app.ticks) {
        perWindow << QStringLiteral("%1/%2").arg(counts[0]).arg(counts[1]);
        everyWindowTicked = everyWindowTicked && counts[0] > 0 && counts[1] > 0;
    }
    const double quietP99 = percentile(app.quietMs, 0.99);
    const double busyP99 = percentile(app.busyMs, 0.99);
    const double change = quietP99 > 0 ? 100.0 * (busyP99 - quietP99) / quietP99 : 0;
    const double callMax =
        calls.ms.empty() ? 0 : *std::max_element(calls.ms.begin(), calls.ms.end());
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::fprintf(stderr,
                 "bench_ledgerdesk: %d dashboards watching for %lld s, %d attempts written "
                 "(%d a write, every %d ms of the seconds with writes), load average %.1f\n"
                 "  ticks per window without/with writes: %s\n"
                 "  tick handler without writes: %zu ticks, median %.3f ms, p99 %.3f ms "
                 "(CPU: median %.3f ms, p99 %.3f ms)\n"
                 "  tick handler with writes:    %zu ticks, median %.3f ms, p99 %.3f ms "
                 "(CPU: median %.3f ms, p99 %.3f ms)\n"
                 "  write calls: %zu, median %.4f ms, p99 %.4f ms, max %.3f ms; %d preempted by "
                 "the system, max of the others %.3f ms; %d waited for the lock\n"
                 "  %d of %d attempts in the ledger with their outcome\n",
                 int(watches.size()), runClock.elapsed() / 1000, written, perWrite, writeIntervalMs,
                 load[0], qPrintable(perWindow.join(QLatin1Char(' '))), app.quietMs.size(),
                 percentile(app.quietMs, 0.5), quietP99, percentile(app.quietCpuMs, 0.5),
                 percentile(app.quietCpuMs, 0.99), app.busyMs.size(), percentile(app.busyMs, 0.5),
                 busyP99, percentile(app.busyCpuMs, 0.5), percentile(app.busyCpuMs, 0.99),
                 calls.ms.size(), percentile(calls.ms, 0.5), percentile(calls.ms, 0.99), callMax,
                 calls.preempted, calls.maxOwnMs, calls.waited, stored, attempts);

    // A p99 of fewer ticks than this is one or two ticks: the smoke run reports its timings
    // without judging them, and fails only when nothing ticked or the ledger lost attempts.
    const size_t judgedTicks = 200;
    const bool judged = app.quietMs.size() >= judgedTicks && app.busyMs.size() >= judgedTicks;
    const auto verdict = [judged](bool met) { return !judged ? "n/a" : met ? "yes" : "no"; };
    const bool tickMet = busyP99 <= quietP99 * 1.1;
    const bool callMet = !calls.ms.empty() && calls.maxOwnMs <= 1.0;
    const bool storedMet = committed && ok && stored == attempts;
    // The log writes to standard output without a line end: the results start lines of their own.
    std::printf("\nRESULT tick_p99_quiet_ms=%.3f goal=report met=n/a\n", quietP99);
    std::printf("RESULT tick_p99_writing_ms=%.3f goal=report met=n/a\n", busyP99);
    std::printf("RESULT tick_p99_change_pct=%.1f goal=<=10 met=%s\n", change, verdict(tickMet));
    std::printf("RESULT write_call_max_ms=%.3f goal=report met=n/a\n", callMax);
    std::printf("RESULT write_call_max_unpreempted_ms=%.3f goal=<=1 met=%s\n", calls.maxOwnMs,
                verdict(callMet));
    std::printf("RESULT attempts_committed=%d goal=%d met=%s\n", stored, attempts,
                storedMet ? "yes" : "no");
    std::printf("RESULT windows_ticking=%d goal=%d met=%s\n",
                int(std::count_if(app.ticks.begin(), app.ticks.end(),
                                  [](const std::vector<int> &c) { return c[0] > 0 && c[1] > 0; })),
                int(watches.size()), everyWindowTicked ? "yes" : "no");
    if (!everyWindowTicked)
        std::fprintf(stderr, "bench_ledgerdesk: a window did not tick in both kinds of second\n");

    desk.close();
    sim.stop();
    return everyWindowTicked && storedMet && (!judged || (tickMet && callMet)) ? 0 : 1;
}
