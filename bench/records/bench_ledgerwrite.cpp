// What a ledger write costs the GUI thread: `attempts` purchases recorded as the trend
// window records them (a row when the first request goes, its outcome after), each call
// timed on the calling thread while the ledger's own thread commits behind it. A 20 ms tick
// runs throughout, as the trend window's timer does; its lateness is measured in a run
// without writes and in one with them (a write before every tick, outcomes after it).
//
//   bench_ledgerwrite [attempts=10000]
//
// Exits 1 when the writes did not all commit, or when the 99th percentile of a write call
// passes 1 ms; that goal is judged over 2,000 attempts or more: the smoke's few hundred
// calls on a busy machine make a percentile of single preemptions.
#include "trend/LedgerStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kTickMs = 20;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Runs the tick `ticks` times; `work` runs in each tick. Returns each tick's lateness (ms).
std::vector<double> tickLateness(int ticks, const std::function<void()> &work)
{
    std::vector<double> late;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kTickMs);
    qint64 expected = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max<qint64>(0, now - expected) / 1e6);
        expected = now + qint64(kTickMs) * 1000000;
        work();
        if (int(late.size()) >= ticks)
            QCoreApplication::exit(0);
    });
    clock.start();
    expected = qint64(kTickMs) * 1000000;
    timer.start();
    QCoreApplication::exec();
    return late;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int attempts = args.size() > 1 ? args.at(1).toInt() : 10000;
    if (attempts < 1)
        return 2;
    QTemporaryDir dir;
    LedgerStore store(dir.filePath(QStringLiteral("ledger.db")));
    if (!store.isOpen()) {
        std::fprintf(stderr, "bench_ledgerwrite: %s\n", qPrintable(store.errorText()));
        return 2;
    }

    // A tenth of a run's ticks, at most 200 (four seconds), without writes.
    const int quietTicks = std::min(200, std::max(10, attempts / 10));
    const std::vector<double> quiet = tickLateness(quietTicks, [] {});

    std::vector<double> callMs;
    callMs.reserve(size_t(attempts) * 2);
    int written = 0;
    QElapsedTimer call;
    // Each tick records what a busy window would: purchases started and ended since the last.
    const int perTick = std::max(1, attempts / 200);
    const std::vector<double> busy = tickLateness((attempts + perTick - 1) / perTick, [&] {
        for (int i = 0; i < perTick && written < attempts; ++i, ++written) {
            LedgerAttempt a;
            a.vendorUser = QStringLiteral("13800000000");
            a.account = QStringLiteral("alice");
            a.platform = 1;
            a.goodsId = QStringLiteral("1234");
            a.goodsName = QStringLiteral("苹果手机");
            a.period = 301000000 + written;
            a.quantity = 1 + written % 5;
            a.rule = 1 + written % 5;
            a.triggeredMs = QDateTime::currentMSecsSinceEpoch();
            a.firstRequestMs = a.triggeredMs;
            call.start();
            store.add(a);
            callMs.push_back(call.nsecsElapsed() / 1e6);
            a.outcome = LedgerAttempt::Outcome::Succeeded;
            a.outcomeMs = QDateTime::currentMSecsSinceEpoch();
            a.outcomeText = QStringLiteral("下单成功");
            call.start();
            store.update(a);
            callMs.push_back(call.nsecsElapsed() / 1e6);
        }
    });
    QElapsedTimer drain;
    drain.start();
    const bool committed = store.flush(120000);
    const int stored = LedgerStore::readAll(store.path()).size();
    const double p99 = percentile(callMs, 0.99);
    const double quietP99 = percentile(quiet, 0.99);
    const double busyP99 = percentile(busy, 0.99);
    std::printf("write call: median %.4f ms, p99 %.4f ms, max %.3f ms (goal p99 <= 1 ms), "
                "%d calls\n",
                percentile(callMs, 0.5), p99, *std::max_element(callMs.begin(), callMs.end()),
                int(callMs.size()));
    std::printf("tick lateness p99: %.2f ms without writes, %.2f ms with %d writes a tick\n",
                quietP99, busyP99, perTick * 2);
    std::printf("%d attempts in the file, last commit %lld ms after the last write\n", stored,
                drain.elapsed());
    // For scripts/bench.
    const bool judged = attempts >= 2000;
    std::printf("RESULT write_call_p99_ms=%.4f goal=<=1 met=%s\n", p99,
                !judged      ? "n/a"
                : p99 <= 1.0 ? "yes"
                             : "no");
    std::printf("RESULT tick_late_p99_quiet_ms=%.2f goal=report met=n/a\n", quietP99);
    std::printf("RESULT tick_late_p99_writing_ms=%.2f goal=report met=n/a\n", busyP99);
    if (!committed || stored != attempts) {
        std::fprintf(stderr, "bench_ledgerwrite: %d of %d attempts committed\n", stored, attempts);
        return 1;
    }
    return !judged || p99 <= 1.0 ? 0 : 1;
}
