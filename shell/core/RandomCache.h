#pragma once

#include <QString>

// The cache-busting "t" numbers the platforms' own pages send.
namespace RandomCache {

// 1460000000 + (pseudo-random value modulo 9999999), with the generator
// reseeded from the current time (seconds * 1000 + milliseconds) first.
qint64 seededNumber();

// The current Unix time in whole seconds, written as decimal text (not random).
QString unixSecondsText();

} // namespace RandomCache
