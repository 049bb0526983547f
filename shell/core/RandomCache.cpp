/*
 * Two stateless helpers for cache-busting values: one draws on the C library's generator, the
 * other formats the client clock's seconds.
 */
#include "shell/core/RandomCache.h"

#include "shell/core/ClientClock.h"

#include <QDateTime>
#include <QTime>

#include <cstdlib>

namespace RandomCache {

qint64 seededNumber()
{
    const QTime now = QTime::currentTime();
    // The seed runs from 0 to 59999, so two calls within the same millisecond return the same
    // number.
    std::srand(unsigned(now.second() * 1000 + now.msec()));
    return 1460000000LL + (std::rand() % 9999999);
}

QString unixSecondsText()
{
    return QString::number(ClientClock::nowSecs());
}

} // namespace RandomCache
