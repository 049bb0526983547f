/*
 * Draws a code from the caller's generator and compares typed text with it; seeding is left to the
 * caller.
 */
#include "signin/registration/CheckCode.h"

#include "shell/core/ClientClock.h"

#include <QDateTime>

namespace CheckCode {

const QStringList &alphabet()
{
    // Built once, on first use: index 0 is "0", 10 is "a", 36 is "A" and 61 is "Z".
    static const QStringList letters = [] {
        QStringList list;
        for (char c = '0'; c <= '9'; ++c)
            list << QString(QLatin1Char(c));
        for (char c = 'a'; c <= 'z'; ++c)
            list << QString(QLatin1Char(c));
        for (char c = 'A'; c <= 'Z'; ++c)
            list << QString(QLatin1Char(c));
        return list;
    }();
    return letters;
}

QStringList draw(QRandomGenerator &random)
{
    QStringList code;
    for (int i = 0; i < kLength; ++i)
        code << alphabet().at(int(random.generate() % quint32(alphabet().size())));
    return code;
}

quint32 seedForNow()
{
    return quint32(ClientClock::nowSecs());
}

bool verify(const QString &typed, const QStringList &code)
{
    // Both sides are lowered, so "ab3x" matches "aB3X".
    return typed.toLower() == code.join(QString()).toLower();
}

} // namespace CheckCode
