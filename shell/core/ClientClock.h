#pragma once

#include <QDateTime>

// The program's "now": the system clock, moved by an offset a test may set. What the
// program stamps, dates or counts by day (request times, the ledger, China's date) asks
// here, so a test can stand just before China's midnight and step over it.
namespace ClientClock {

qint64 nowMs();
qint64 nowSecs();
QDateTime nowUtc();

// From now on the clock reads `msSinceEpoch` and runs on from there.
void setForTest(qint64 msSinceEpoch);
void advanceForTest(qint64 ms);
// Back to the system clock.
void resetForTest();

} // namespace ClientClock
