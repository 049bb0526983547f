#pragma once

// What every fuzz target shares: the Qt application some readers need, quiet Qt
// messages, and the check that turns a broken invariant into a crash libFuzzer
// keeps as a finding.
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QString>

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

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
// its value ({"a":[1],"a":{}}); that leak is Qt's own. The target's own
// QJsonDocument::fromJson stands in for Qt's (the program's definition wins at
// link time) and calls it with leak checking off: exactly the allocations made
// inside it are exempt, however deep the parser recurses, and every other leak,
// in Qt or ours, is still reported. A suppression by frame cannot do that: Qt has
// no frame pointers, and nesting pushes fromJson beyond any affordable stack depth.
#define FUZZ_STARTS_QT                                                                             \
    QJsonDocument QJsonDocument::fromJson(const QByteArray &json, QJsonParseError *error)          \
    {                                                                                              \
        using Parse = QJsonDocument (*)(const QByteArray &, QJsonParseError *);                    \
        static const auto qtParse = reinterpret_cast<Parse>(                                       \
            dlsym(RTLD_NEXT, "_ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError"));     \
        if (!qtParse)                                                                              \
            Fuzz::fail("QJsonDocument::fromJson not found in Qt", __FILE__, __LINE__);             \
        __lsan::ScopedDisabler qtOwnLeak;                                                          \
        return qtParse(json, error);                                                               \
    }                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                           \
    {                                                                                              \
        Fuzz::startQt();                                                                           \
        return 0;                                                                                  \
    }
