#pragma once

#include <QRandomGenerator>
#include <QStringList>

// The picture code the registration forms draw locally: four characters out
// of digits and letters, checked without regard to letter case.
namespace CheckCode {

constexpr int kLength = 4;

// "0"-"9", "a"-"z", "A"-"Z", in that order.
const QStringList &alphabet();

// Four characters, each the alphabet entry at (next number modulo 62).
QStringList draw(QRandomGenerator &random);

// A code is drawn from a generator seeded with the current time in whole
// seconds, so two codes drawn within one second are the same code.
quint32 seedForNow();

bool verify(const QString &typed, const QStringList &code);

} // namespace CheckCode
