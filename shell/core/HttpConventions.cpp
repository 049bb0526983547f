/*
 * Builds the two kinds of request and the text of form bodies. desktopRequest and yygRequest parse
 * the address through toUrl and then add their header set; the apply functions do the same for a
 * request the caller already has. Form encodes typed values as they come in and joins the pairs
 * only in toString.
 */
#include "shell/core/HttpConventions.h"

#include <QUrl>

namespace Http {

// The value itself begins with "User-Agent:", as the platforms have always seen it.
const QByteArray kDesktopUserAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, like Gecko) "
    "Chrome/14.0.835.202 Safari/535.1";
const QByteArray kYygUserAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, "
                                 "like Gecko) Chrome/51.0.2704.103 Safari/537.36";
const QByteArray kFormContentType = "application/x-www-form-urlencoded";

QString encodeTyped(const QString &value)
{
    // A space becomes %20, not "+": "a b&c" gives "a%20b%26c", which cannot break up its pair.
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QUrl toUrl(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

void applyDesktopHeaders(QNetworkRequest &request)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, kDesktopUserAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
}

QNetworkRequest desktopRequest(const QString &url)
{
    QNetworkRequest request(toUrl(url));
    applyDesktopHeaders(request);
    return request;
}

void applyYygHeaders(QNetworkRequest &request, const QString &referer, HostRole role)
{
    request.setRawHeader("Referer", referer.toUtf8());
    // This replaces the Host that Qt would derive from the URL, so the role has to fit the
    // address.
    request.setRawHeader("Host", HostRoles::hostHeader(role).toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, kYygUserAgent);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
}

QNetworkRequest yygRequest(const QString &url, const QString &referer, HostRole role)
{
    QNetworkRequest request(toUrl(url));
    applyYygHeaders(request, referer, role);
    return request;
}

Form &Form::typed(const QString &key, const QString &value)
{
    m_pairs.append({key, encodeTyped(value)});
    return *this;
}

Form &Form::composed(const QString &key, const QString &value)
{
    m_pairs.append({key, value});
    return *this;
}

QString Form::toString() const
{
    QString out;
    for (const auto &pair : m_pairs) {
        // Each pair adds at least "=", so an empty text means that no pair was written yet.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += pair.first + QLatin1Char('=') + pair.second;
    }
    return out;
}

int matchPrefix(const QString &url, const QStringList &prefixes)
{
    for (int i = 0; i < prefixes.size(); ++i) {
        // The first match wins: with "/a" listed before "/ab", "/abc" gives the index of "/a".
        if (url.startsWith(prefixes.at(i), Qt::CaseSensitive))
            return i;
    }
    return -1;
}

} // namespace Http
