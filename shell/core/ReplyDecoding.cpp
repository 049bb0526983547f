/*
 * Turns raw reply bytes into text, JSON values or scraped fragments, and reports bad input through
 * return values instead of exceptions. Bytes become text first; JSONP is then unwrapped by a
 * regular expression and handed to the plain JSON parser. The member readers accept numbers and
 * numeric strings alike, since both forms are handled, and differ in how they report a value they
 * cannot read. The scraping helpers build a fresh expression for each call, so no match state is
 * shared between calls.
 */
#include "shell/core/ReplyDecoding.h"

#include "shell/core/LogMask.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegExp>

namespace Reply {

namespace {

// Whether a JSON number has a qint64 value: converting one outside the range
// (1e300 from a server) is undefined behaviour, so those read as no number.
bool fitsInt64(double d)
{
    // The upper bound is exclusive because 2^63 is one past the largest qint64, while -2^63 is
    // itself a valid value. NaN fails both comparisons.
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

} // namespace

QString text(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

QString forLog(const QString &text)
{
    // Masked whole first: a cut could split a secret into pieces the masker misses.
    const QString masked = LogMask::mask(text);
    if (masked.size() <= kLoggedChars)
        return masked;
    // The count is that of the masked text: 5000 masked characters give the first 4096 followed by
    // "…(5000 characters)".
    return masked.left(kLoggedChars) + QStringLiteral("…(%1 characters)").arg(masked.size());
}

QString forLog(const QByteArray &body)
{
    return forLog(text(body));
}

QJsonObject parseObject(const QByteArray &json, bool *ok)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    const bool good = error.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = good;
    // A failed parse and a valid "{}" both give an empty object; only ok tells them apart.
    return good ? doc.object() : QJsonObject();
}

QJsonArray parseArray(const QByteArray &json, bool *ok)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    const bool good = error.error == QJsonParseError::NoError && doc.isArray();
    if (ok)
        *ok = good;
    return good ? doc.array() : QJsonArray();
}

qint64 integer64(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The cast drops the fraction, so 12.9 reads as 12, whereas the string "12.9" fails
        // toLongLong below and reads as 0.
        return fitsInt64(d) ? qint64(d) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<qint64> exactInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range test must come first, because the round trip through qint64 is only defined
        // inside it. 12.9 comes back as 12.0, differs, and is refused.
        if (!fitsInt64(d) || d != double(qint64(d)))
            return std::nullopt;
        return qint64(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

int integer(const QJsonObject &object, const QString &key)
{
    return int(integer64(object, key));
}

QString string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value.toDouble());
    return QString();
}

QString numberText(double number)
{
    // The range check guards both casts: 12.0 gives "12", while 0.5 and 1e300 go to the double
    // overload.
    return fitsInt64(number) && number == qint64(number) ? QString::number(qint64(number))
                                                         : QString::number(number);
}

QString scrapeExact(const QString &text, const QString &pattern)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    rx.setMinimal(true);
    // The result is ignored on purpose: cap(1) is wanted even when the match stops before the end
    // of the text.
    rx.exactMatch(text);
    return rx.cap(1);
}

QString scrapeSearch(const QString &text, const QString &pattern)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    rx.setMinimal(true);
    // Unlike scrapeExact, the match may start anywhere, so a pattern needs no leading ".*".
    if (rx.indexIn(text) < 0)
        return QString();
    return rx.cap(1);
}

bool matchesWhole(const QString &text, const QString &pattern)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    return rx.exactMatch(text);
}

QString scrapeExactGreedy(const QString &text, const QString &pattern, bool *matched)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    const bool whole = rx.exactMatch(text);
    if (matched)
        *matched = whole;
    return rx.cap(1);
}

QString jsonpPayload(const QString &text)
{
    // For cb({"a":1}) the capture is {"a":1}. Text without parentheses gives an empty payload,
    // which parseJsonp then reports as a failed parse.
    return scrapeExact(text, QStringLiteral(".*\\((.*)\\)"));
}

QJsonObject parseJsonp(const QByteArray &body, bool *ok)
{
    return parseObject(jsonpPayload(text(body)).toUtf8(), ok);
}

} // namespace Reply
