/*
 * Converts between instants and China dates with a fixed offset: 16:30 UTC on 1 May is already 2
 * May, which began at 16:00 UTC.
 */
#include "shell/core/ChinaTime.h"

#include "shell/core/ClientClock.h"

namespace ChinaTime {

QDate dateOf(const QDateTime &when)
{
    return when.toOffsetFromUtc(kOffsetSeconds).date();
}

QDate today()
{
    return dateOf(ClientClock::nowUtc());
}

QDateTime startOf(const QDate &date)
{
    return QDateTime(date, QTime(0, 0), Qt::OffsetFromUTC, kOffsetSeconds).toUTC();
}

} // namespace ChinaTime
