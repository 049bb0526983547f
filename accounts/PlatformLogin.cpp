#include "accounts/PlatformLogin.h"

#include <cstdlib>

namespace PlatformLogin {

qint64 unseededStamp()
{
    // Without a prior srand, rand behaves as if seeded with 1, so a fresh process can repeat the
    // same sequence. The value lies between 0 and RAND_MAX; the cast fits it to the function type
    // that loginStart takes.
    return qint64(std::rand());
}

int decimalOrZero(const QString &text)
{
    bool ok = false;
    // toInt fails on empty text, stray characters and values beyond int, so "42" gives 42 while
    // "", "12a" and "3000000000" give 0.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace PlatformLogin
