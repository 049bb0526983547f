/*
 * Gives tests blocking HTTP calls and small helpers for JSON, digests and encoding. httpGet() and
 * httpPost() both go through request(), and the JSON helpers and loginToken() build on those two.
 * Failures are not thrown but come back as an unfilled reply, an empty object or an empty token,
 * so callers have to check the content.
 */
#include "SimInstance.h"
#include "tests/support/DemoAccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

#include <httplib.h>

const char *const demoMobile = DemoAccount::kMobile;
const char *const demoPassword = DemoAccount::kPassword;

namespace {

HttpReply request(const QString &url, const char *method, const QByteArray &body,
                  const QString &contentType)
{
    // The parsed form supplies scheme, host and port only; the port is -1 if the URL names none,
    // so callers give it explicitly.
    const QUrl parsed(url);
    HttpReply reply;
    if (parsed.scheme() != QLatin1String("http"))
        return reply;
    httplib::Client client(parsed.host().toStdString(), parsed.port());
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    client.set_url_encode(false);
    // The path and query go out exactly as written in `url`.
    const int authority = url.indexOf(QStringLiteral("://")) + 3;
    int pathStart = url.indexOf(QLatin1Char('/'), authority);
    const int queryStart = url.indexOf(QLatin1Char('?'), authority);
    if (queryStart >= 0 && (pathStart < 0 || queryStart < pathStart))
        pathStart = queryStart;
    std::string target = pathStart < 0 ? std::string("/") : url.mid(pathStart).toStdString();
    if (!target.empty() && target[0] == '?')
        target = "/" + target;
    httplib::Headers headers{
        {"User-Agent", "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, like "
                       "Gecko) Chrome/14.0.835.202 Safari/535.1"}};
    // Anything other than GET is sent as a POST.
    httplib::Result result = std::string(method) == "GET"
                                 ? client.Get(target, headers)
                                 : client.Post(target, headers, body.constData(),
                                               size_t(body.size()), contentType.toStdString());
    // There is no result if connecting or reading failed. An HTTP error status does count as a
    // result and is passed on.
    if (!result)
        return reply;
    reply.status = result->status;
    // The length is given explicitly, so a body with zero bytes is copied whole.
    reply.body = QByteArray(result->body.data(), int(result->body.size()));
    reply.contentType = QString::fromStdString(result->get_header_value("Content-Type"));
    return reply;
}

} // namespace

HttpReply httpGet(const QString &url)
{
    return request(url, "GET", {}, {});
}

HttpReply httpPost(const QString &url, const QByteArray &body, const QString &contentType)
{
    return request(url, "POST", body, contentType);
}

// Invalid JSON, an empty body and an array at the top level all give an empty object, which looks
// the same as a real "{}".
QJsonObject jsonOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

QJsonObject postJson(const QString &url, const QByteArray &body)
{
    return jsonOf(httpPost(url, body).body);
}
QJsonObject getJson(const QString &url)
{
    return jsonOf(httpGet(url).body);
}

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Encodes the UTF-8 bytes for use as a form or query value: "a+b" becomes "a%2Bb".
QByteArray percent(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

// Expects the base address without a trailing slash. The password goes out as the MD5 of its UTF-8
// bytes in hex, which needs no further encoding.
QString loginToken(const QString &userApi, const QString &mobile, const QString &password)
{
    const QJsonObject reply =
        postJson(userApi + QStringLiteral("/?act=login"),
                 "mobile=" + mobile.toUtf8() + "&pwd=" + md5Hex(password.toUtf8()));
    // The default of -9 matters: with toInt()'s own default of 0, a reply without a status would
    // count as a successful login.
    return reply.value(QStringLiteral("status")).toInt(-9) == 0
               ? reply.value(QStringLiteral("token")).toString()
               : QString();
}
