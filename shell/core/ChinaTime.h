#pragma once

#include <QDate>
#include <QDateTime>

// The platforms count their days in China time (UTC+8), whatever the zone of
// this machine: a day's spending or a date range ends at China's midnight.
namespace ChinaTime {

constexpr int kOffsetSeconds = 8 * 3600;

QDate dateOf(const QDateTime &when);
QDate today();
// The first instant of a China date, as UTC.
QDateTime startOf(const QDate &date);

} // namespace ChinaTime
