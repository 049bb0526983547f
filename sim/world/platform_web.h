#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <cstdint>
#include <string>

namespace sim {

// Small pieces every platform site shares: cookies, redirects, JSONP and times as the
// platforms write them.

// Value of the named cookie in the request's Cookie header(s), or empty.
std::string cookieValue(const httplib::Request &req, const std::string &name);
bool hasCookie(const httplib::Request &req, const std::string &name);

// One Set-Cookie header; host-only (no Domain) so that every port of the host receives it.
void setCookie(httplib::Response &res, const std::string &name, const std::string &value,
               bool httpOnly = false);

// 302 to an absolute URL.
void redirectTo(httplib::Response &res, const std::string &url);

// "http://" + the Host header the client used (falls back to the given base).
std::string requestRoot(const httplib::Request &req, const std::string &fallbackBase);

void replyHtml(httplib::Response &res, const std::string &html, int status = 200);

// A callback name a page may carry ("jsonp1460000000", "jQuery1460000000"); anything else
// is refused so that a request cannot inject script into the reply.
bool isCallbackName(const std::string &name);
// callback(json) as the Yyg interfaces answer.
void replyJsonp(httplib::Response &res, const std::string &callback, const QJsonObject &object);

// "2016-05-01 12:34:56" (China time) and "2016-05-01".
std::string chinaTime(int64_t ms);
std::string chinaDate(int64_t ms);
// Start of the China-time day named "yyyy-MM-dd", or -1 when the text is not a date.
int64_t chinaDayStartMs(const std::string &date);

// Percent-decoding of a cookie value ("%7C" -> "|").
std::string percentDecoded(const std::string &text);

} // namespace sim
