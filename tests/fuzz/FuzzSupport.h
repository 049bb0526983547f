#pragma once

// What every fuzz target shares: the Qt application some readers need, quiet Qt
// messages, and the check that turns a broken invariant into a crash libFuzzer
// keeps as a finding.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Fuzz {

inline void ignoreMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// One application for the whole run, made before the first input.
inline void startQt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qInstallMessageHandler(ignoreMessages);
    static QCoreApplication app(argc, argv);
}

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

// The bytes as the network hands them over.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// The input split at its first zero byte: two independent fields from one input.
inline std::pair<QByteArray, QByteArray> halves(const QByteArray &input)
{
    const int zero = input.indexOf('\0');
    if (zero < 0)
        return {input, QByteArray()};
    return {input.left(zero), input.mid(zero + 1)};
}

} // namespace Fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            Fuzz::fail(#condition, __FILE__, __LINE__);                                            \
    } while (false)

// Qt 5.15's JSON parser leaks when a key repeats with an array or object as
// its value ({"a":[1],"a":{}}); that leak is Qt's own, so leaks allocated inside
// Qt are not reported. A leak the project allocates itself still is.
#define FUZZ_STARTS_QT                                                                             \
    extern "C" const char *__lsan_default_suppressions()                                           \
    {                                                                                              \
        return "leak:libQt5Core.so\n";                                                             \
    }                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                           \
    {                                                                                              \
        Fuzz::startQt();                                                                           \
        return 0;                                                                                  \
    }
