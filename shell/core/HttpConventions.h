#pragma once

#include "shell/core/HostRoles.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// How every request of Miradesk is built: the two header sets, the encoding of
// typed values and form bodies, and the routing of replies by URL prefix.
namespace Http {

extern const QByteArray kDesktopUserAgent;
extern const QByteArray kYygUserAgent;
extern const QByteArray kFormContentType;

// Values the user typed or that come from an account record travel
// percent-encoded as UTF-8; only letters, digits and "-._~" stay as they are.
QString encodeTyped(const QString &value);

// A URL from assembled text, parsed tolerantly so composed values that a URL
// cannot carry are encoded by the network stack.
QUrl toUrl(const QString &text);

// The desktop header set: the vendor hosts and the NetEase hosts.
void applyDesktopHeaders(QNetworkRequest &request);
QNetworkRequest desktopRequest(const QString &url);

// The Yyg browser header set; Host is the role's own host.
void applyYygHeaders(QNetworkRequest &request, const QString &referer, HostRole role);
QNetworkRequest yygRequest(const QString &url, const QString &referer, HostRole role);

// A form body (or query string) built pair by pair in the order given.
class Form
{
public:
    // A value the user typed or that comes from a record: percent-encoded.
    Form &typed(const QString &key, const QString &value);
    // A value the program composed (numbers, ids, tokens from replies): as it is.
    Form &composed(const QString &key, const QString &value);

    QString toString() const;
    QByteArray toBody() const { return toString().toUtf8(); }

private:
    QVector<QPair<QString, QString>> m_pairs;
};

// Index of the first prefix the URL starts with (case-sensitive), or -1.
int matchPrefix(const QString &url, const QStringList &prefixes);

// One row of a reply routing table: a reply whose URL begins with the role's
// address and the prefix is of this kind.
template <typename Kind> struct Route
{
    HostRole role;
    QString prefix;
    Kind kind;
};

// The kind of the first row whose role URL + prefix begins the URL (case-sensitive),
// or `other`. The addresses are built at each call: hosts.ini can be re-read.
template <typename Kind>
Kind route(const QString &url, const QVector<Route<Kind>> &rows, Kind other)
{
    for (const Route<Kind> &row : rows) {
        if (url.startsWith(HostRoles::url(row.role, row.prefix), Qt::CaseSensitive))
            return row.kind;
    }
    return other;
}

} // namespace Http
