#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading what the servers answer: JSON with defaults, JSONP unwrapping and
// HTML scraping, all with the exact matching rules the pages have always been
// read with (QRegExp, minimal mode).
namespace Reply {

// The body as UTF-8 text, whatever the Content-Type says.
QString text(const QByteArray &body);

// What of a body or a text goes to the log: masked, its first few KB, then its size.
constexpr int kLoggedChars = 4096;
QString forLog(const QByteArray &body);
QString forLog(const QString &text);

// A JSON object, or ok = false on a parse error or a non-object document.
QJsonObject parseObject(const QByteArray &json, bool *ok);
QJsonArray parseArray(const QByteArray &json, bool *ok);

// Integer of a member: numbers and digit strings convert, anything else is 0.
int integer(const QJsonObject &object, const QString &key);
qint64 integer64(const QJsonObject &object, const QString &key);
// Integer of a member that holds one: a JSON number with a whole value in qint64
// range, or a string of digits (a sign allowed). Nothing when the member is
// missing or holds anything else, so that a reader can tell "0" from "unreadable".
std::optional<qint64> exactInteger(const QJsonObject &object, const QString &key);
// Text of a member: "" when missing; numbers are written out.
QString string(const QJsonObject &object, const QString &key);
// A JSON number written out: one with an integer value in qint64 range as that
// integer ("12", not "12.0"), any other as QString::number writes it.
QString numberText(double number);

// Capture 1 of ".*\((.*)\)" asked to match the whole text exactly in minimal
// mode, taken whether or not the exact match succeeded.
QString jsonpPayload(const QString &text);
QJsonObject parseJsonp(const QByteArray &body, bool *ok);

// Capture 1 of a minimal whole-text match, taken even when the match falls
// short of the whole text; empty when nothing matches.
QString scrapeExact(const QString &text, const QString &pattern);
// Capture 1 of the first minimal match anywhere in the text; empty when none.
QString scrapeSearch(const QString &text, const QString &pattern);
// Whether a greedy pattern matches the whole text.
bool matchesWhole(const QString &text, const QString &pattern);
// Capture 1 of a greedy whole-text match, taken even when the match falls short
// of the whole text; `matched` tells whether it covered the whole text.
QString scrapeExactGreedy(const QString &text, const QString &pattern, bool *matched = nullptr);

} // namespace Reply
