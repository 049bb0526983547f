#include "shell/core/ClientClock.h"

#include <atomic>

namespace ClientClock {
namespace {

// Read from the ledger's writer thread as well as the GUI thread.
std::atomic<qint64> g_offsetMs{0};

} // namespace

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load(std::memory_order_relaxed);
}

qint64 nowSecs()
{
    return nowMs() / 1000;
}

QDateTime nowUtc()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC);
}

void setForTest(qint64 msSinceEpoch)
{
    g_offsetMs = msSinceEpoch - QDateTime::currentMSecsSinceEpoch();
}

void advanceForTest(qint64 ms)
{
    g_offsetMs += ms;
}

void resetForTest()
{
    g_offsetMs = 0;
}

} // namespace ClientClock
