#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

// The listeners of one Mirasim, read from the hosts.ini it wrote.
struct SimHosts
{
    QMap<QString, QString> roles; // role key -> base URL without trailing "/"
    QString caFile;
    QString admin;

    static SimHosts read(const QString &path);
    QString url(const QString &role, const QString &pathAndQuery = QString()) const
    {
        return roles.value(role) + pathAndQuery;
    }
};

// One answer as a browser sees it (redirects are not followed).
struct Page
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QString text; // body as UTF-8
    QString location;
    QByteArray contentType;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A browser-like HTTP(S) client with one cookie jar, trusting Mirasim's CA.
class SiteBrowser
{
public:
    explicit SiteBrowser(const SimHosts &hosts);

    Page get(const QString &url, const Headers &headers = {});
    Page post(const QString &url, const QByteArray &form, const Headers &headers = {});

    // Value of the last cookie (in jar order) whose name begins with `prefix`; empty if none.
    QString cookieStartingWith(const QString &prefix) const;
    QList<QNetworkCookie> cookies() const;
    void setCookie(const QNetworkCookie &cookie, const QString &url);
    void clearCookies();

private:
    Page send(const QString &url, const QByteArray *form, const Headers &headers);

    QNetworkAccessManager m_manager;
    QList<QSslCertificate> m_ca;
};

// Capture 1 of `pattern` the way the client reads pages: QRegExp, minimal, exact match,
// the capture taken whether or not the match covers the whole text.
QString scrapeMinimal(const QString &pattern, const QString &text);
// The same with greedy matching.
QString scrapeGreedy(const QString &pattern, const QString &text);
bool exactGreedy(const QString &pattern, const QString &text);
// The JSON payload of a JSONP reply, taken with ".*\((.*)\)" as the client does.
QJsonObject jsonpPayload(const QString &text);
QJsonObject jsonObject(const QByteArray &body);

// Percent-encodes a typed value (letters, digits, "-._~" stay).
QByteArray typed(const QString &value);

struct SeededAccount
{
    QString password;
    QString uid;
    QString nickname;
    QString avatar;
};

// The seeded platform accounts of the demo vendor user, read through the vendor account
// service as Miradesk reads them: account -> details, for one platform type.
QMap<QString, SeededAccount> seededAccounts(SiteBrowser &browser, const SimHosts &hosts, int type);
