/*
 * Small stateless helpers between httplib and the site code: they read cookies and the host from a
 * request, write redirects, HTML and JSONP into a response, and convert between epoch milliseconds
 * and China time text. replyJsonp puts the callback name into the reply as it is, so callers have
 * to pass it through isCallbackName first.
 */
#include "world/platform_web.h"

#include "core/http_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>

namespace sim {

namespace {

// A fixed offset is enough, as China keeps UTC+8 all year.
constexpr int chinaOffsetSeconds = 8 * 3600;

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits each Cookie header at the semicolons and stops at the first match, leaving `value` alone
// when there is none. Only the first '=' separates name and value, so "b=x=y" gives "x=y" for b.
bool findCookie(const httplib::Request &req, const std::string &name, std::string &value)
{
    const size_t headers = req.get_header_value_count("Cookie");
    for (size_t h = 0; h < headers; ++h) {
        const std::string line = req.get_header_value("Cookie", h);
        size_t start = 0;
        // After the last piece start is line.size() + 1, which ends the loop.
        while (start <= line.size()) {
            size_t end = line.find(';', start);
            if (end == std::string::npos)
                end = line.size();
            const std::string pair = line.substr(start, end - start);
            const size_t eq = pair.find('=');
            if (eq != std::string::npos && trimmed(pair.substr(0, eq)) == name) {
                value = trimmed(pair.substr(eq + 1));
                return true;
            }
            start = end + 1;
        }
    }
    return false;
}

} // namespace

// A missing cookie and one with an empty value look the same here; hasCookie tells them apart.
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    std::string value;
    findCookie(req, name, value);
    return value;
}

bool hasCookie(const httplib::Request &req, const std::string &name)
{
    std::string value;
    return findCookie(req, name, value);
}

void setCookie(httplib::Response &res, const std::string &name, const std::string &value,
               bool httpOnly)
{
    // httplib keeps headers in a multimap, so a second call adds another cookie instead of
    // replacing the first.
    res.set_header("Set-Cookie", name + "=" + value + "; Path=/" + (httpOnly ? "; HttpOnly" : ""));
}

void redirectTo(httplib::Response &res, const std::string &url)
{
    res.status = 302;
    res.set_header("Location", url);
    res.set_content("<html><body>Moved: <a href=\"" + htmlEscape(url) + "\">here</a></body></html>",
                    "text/html; charset=utf-8");
}

std::string requestRoot(const httplib::Request &req, const std::string &fallbackBase)
{
    // Our listeners never sit on port 80, so a Host without a port is not ours to echo.
    const std::string host = req.get_header_value("Host");
    // A slash, blank, line break, quote or angle bracket has no place in host:port, so such a
    // value falls back to the given base too.
    if (host.find(':') == std::string::npos ||
        host.find_first_of("/\\ \r\n\"'<>") != std::string::npos)
        return fallbackBase;
    return "http://" + host;
}

void replyHtml(httplib::Response &res, const std::string &html, int status)
{
    res.status = status;
    res.set_content(html, "text/html; charset=utf-8");
}

// Accepts 1 to 64 letters, digits, '_' or '$' with no digit in front. A dotted name such as "a.b"
// is refused.
bool isCallbackName(const std::string &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$'))
            return false;
    return !(name[0] >= '0' && name[0] <= '9');
}

void replyJsonp(httplib::Response &res, const std::string &callback, const QJsonObject &object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    res.status = 200;
    res.set_content(callback + "(" + std::string(json.constData(), size_t(json.size())) + ")",
                    "application/x-javascript; charset=utf-8");
}

std::string chinaTime(int64_t ms)
{
    return ss(QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, chinaOffsetSeconds)
                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

std::string chinaDate(int64_t ms)
{
    return ss(QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, chinaOffsetSeconds)
                  .toString(QStringLiteral("yyyy-MM-dd")));
}

// The result is midnight in China, not in UTC: "2016-05-01" gives the instant 2016-04-30 16:00
// UTC.
int64_t chinaDayStartMs(const std::string &date)
{
    const QDate day = QDate::fromString(qs(date), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return -1;
    return QDateTime(day, QTime(0, 0), Qt::OffsetFromUTC, chinaOffsetSeconds).toMSecsSinceEpoch();
}

// A '+' stays a plus sign; only %XX sequences are decoded.
std::string percentDecoded(const std::string &text)
{
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(QByteArray(text.data(), int(text.size())));
    return std::string(decoded.constData(), size_t(decoded.size()));
}

} // namespace sim
