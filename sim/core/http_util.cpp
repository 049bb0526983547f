/*
 * Turns request text into fields and numbers, converts and escapes text, writes replies, and gives
 * a server its limits and handlers. requestFields joins the body and the query into one FormFields
 * list, which keeps arrival order, so a lookup by key depends on that order. applyCommonSettings
 * installs handlers that run later, while requests are served, and build their JSON answers with
 * replyJson. The error handler recognizes a request that GuardedServer refused by the method it
 * carries.
 */
#include "core/http_util.h"

#include "core/guarded_server.h"
#include "core/log.h"

#include <QByteArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace sim {

namespace {

std::string decodeComponent(const char *begin, const char *end)
{
    QByteArray raw(begin, int(end - begin));
    // Plus signs go first: a+b%2Bc becomes "a b+c", while decoding first would turn the encoded
    // plus into a space too.
    raw.replace('+', ' ');
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
    return std::string(decoded.constData(), size_t(decoded.size()));
}

} // namespace

// Empty pieces between ampersands are skipped, a piece without = gets an empty value, and the
// first = splits the rest: a=1&&b&c=2=3 gives a with 1, b with nothing and c with 2=3. Splitting
// comes before decoding, so an encoded & or = stays inside its component.
FormFields FormFields::parse(const std::string &text, FormText how)
{
    FormFields out;
    const auto component = [how](const char *begin, const char *end) {
        return how == FormText::Raw ? std::string(begin, end) : decodeComponent(begin, end);
    };
    const char *p = text.data();
    const char *end = p + text.size();
    while (p <= end) {
        const char *amp = std::find(p, end, '&');
        if (amp != p) {
            const char *eq = std::find(p, amp, '=');
            out.fields_.emplace_back(component(p, eq),
                                     eq == amp ? std::string() : component(eq + 1, amp));
        }
        p = amp + 1;
    }
    return out;
}

bool FormFields::has(const std::string &key) const
{
    for (const auto &field : fields_)
        if (field.first == key)
            return true;
    return false;
}

// The first match wins, and the fallback is for a missing key: a key present with an empty value
// returns the empty string.
std::string FormFields::value(const std::string &key, const std::string &fallback) const
{
    for (const auto &field : fields_)
        if (field.first == key)
            return field.second;
    return fallback;
}

std::vector<std::string> FormFields::values(const std::string &key) const
{
    std::vector<std::string> out;
    for (const auto &field : fields_)
        if (field.first == key)
            out.push_back(field.second);
    return out;
}

void FormFields::append(const FormFields &other)
{
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
}

std::string rawQuery(const httplib::Request &req)
{
    const size_t mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

FormFields requestFields(const httplib::Request &req, FormText body)
{
    FormFields fields;
    const std::string type = req.get_header_value("Content-Type");
    // A non-empty body without a Content-Type is taken as a form. With body a=1 and query a=2,
    // value returns 1 and values returns both, in that order.
    if (!req.body.empty() &&
        (type.empty() || type.find("x-www-form-urlencoded") != std::string::npos))
        fields = FormFields::parse(req.body, body);
    fields.append(FormFields::parse(rawQuery(req)));
    return fields;
}

bool isValidUtf8(const std::string &text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned minimum;
        unsigned code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, minimum = 0x80, code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, minimum = 0x800, code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra and has to lie inside the text, or the
        // loop below would read past the end of a cut-off sequence.
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3f);
        }
        // The minimum rejects overlong forms: the bytes C0 AF decode to 0x2f, below 0x80. UTF-16
        // surrogates and codes past 0x10ffff are rejected too.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

bool parseInt(const std::string &text, long long &out, long long min, long long max)
{
    // Eighteen characters are at most eighteen nines, below the long long limit of about 9.2e18,
    // so the sum further down cannot overflow. Leading zeros and the minus sign count towards the
    // length.
    if (text.empty() || text.size() > 18)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
        if (text.size() == 1)
            return false;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return false;
    // Written on success only, so a caller's default survives a failed parse.
    out = value;
    return true;
}

// One pass over the input, so the ampersands it adds are not escaped again; those of entities
// already in the text are. Both quote kinds are covered, so the result also fits inside a quoted
// attribute.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string ss(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

void replyJson(httplib::Response &res, const QJsonObject &object, int status)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    res.status = status;
    res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
}

void replyText(httplib::Response &res, const std::string &text, const char *type, int status)
{
    res.status = status;
    res.set_content(text, type);
}

void applyCommonSettings(httplib::Server &server, const std::string &name, size_t maxBody)
{
    server.set_payload_max_length(maxBody);
    // Each read and each write of a request; the request as a whole has its own
    // deadline (GuardedServer).
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    // Every connection has its own worker (WorkerPool), so a long keep-alive costs nothing
    // and spares the reconnects (nginx's default).
    server.set_keep_alive_max_count(1000);
    // Replies go out in two writes; without this, delayed ACKs add ~40 ms to each one.
    server.set_tcp_nodelay(true);
    server.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        // Checked before the body test, so a refusal gets this answer and 403 whatever status and
        // body routing left.
        if (req.method == GuardedServer::refusedMethod()) {
            // A page in a local browser, under its own name or another site's.
            replyJson(
                res,
                {{"status", 1}, {"info", QStringLiteral("requests from web pages are refused")}},
                403);
            return;
        }
        // A route that wrote its own error body keeps it.
        if (!res.body.empty())
            return;
        QJsonObject error{{"status", -1}, {"code", res.status}};
        switch (res.status) {
        case 404:
            error["info"] = QStringLiteral("not found");
            break;
        case 413:
            error["info"] = QStringLiteral("request body too large");
            break;
        case 400:
            error["info"] = QStringLiteral("bad request");
            break;
        default:
            error["info"] = QStringLiteral("request failed");
        }
        replyJson(res, error, res.status);
    });
    server.set_exception_handler(
        [name](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "unknown error";
            // Rethrowing is the way to learn the type behind an exception_ptr. The message goes to
            // the log, while the client gets a fixed text.
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            logLine(name + ": " + req.method + " " + req.path + " failed: " + what);
            replyJson(res, {{"status", -1}, {"info", QStringLiteral("internal error")}}, 500);
        });
    if (verbose()) {
        server.set_logger([name](const httplib::Request &req, const httplib::Response &res) {
            // The path only: queries may carry passwords. Admin paths begin with the admin
            // token, which stays out of the log too.
            std::string path = req.path;
            // Searching from 1 skips the leading slash: /abc/users has its second slash at 4, so
            // /users is kept, and /abc leaves nothing after the placeholder.
            const size_t second = path.find('/', 1);
            if (name == "admin")
                path = "/<token>" +
                       (second == std::string::npos ? std::string() : path.substr(second));
            logLine(name + " " + req.method + " " + path + " -> " + std::to_string(res.status));
        });
    }
}

} // namespace sim
