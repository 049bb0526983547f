/*
 * Drives HTTP(S) sites the way a simple browser would and pulls values out of their answers. Both
 * request kinds funnel into one blocking send, which runs a local event loop until the reply
 * finishes or time runs out and then copies the reply into a plain Page. Cookies live in one jar
 * per browser, so a sign-in made with one call carries over to later calls on the same object. The
 * scraping and JSON helpers are stateless and turn a Page's text or body into values, giving empty
 * results on a mismatch.
 */
#include "SiteBrowser.h"

#include "tests/support/DemoAccount.h"
#include "tests/support/MirasimProcess.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookieJar>
#include <QRegExp>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// Exposes the jar's cookies in their stored order.
class OpenJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

} // namespace

SimHosts SimHosts::read(const QString &path)
{
    SimHosts hosts;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("roles"));
    for (const QString &key : ini.childKeys())
        hosts.roles.insert(key, ini.value(key).toString());
    ini.endGroup();
    hosts.caFile = ini.value(QStringLiteral("tls/ca")).toString();
    hosts.admin = MirasimProcess::adminUrlOf(path);
    return hosts;
}

SiteBrowser::SiteBrowser(const SimHosts &hosts)
{
    // These certificates later replace the default CA list in send, so a server is accepted only
    // if its chain leads to this file.
    m_ca = QSslCertificate::fromPath(hosts.caFile);
    // The manager takes ownership of the jar. It must stay an OpenJar, because cookies() and
    // clearCookies() cast it back without a check.
    m_manager.setCookieJar(new OpenJar);
}

Page SiteBrowser::get(const QString &url, const Headers &headers)
{
    return send(url, nullptr, headers);
}

Page SiteBrowser::post(const QString &url, const QByteArray &form, const Headers &headers)
{
    return send(url, &form, headers);
}

// A null form means GET. A form that is present but empty is still sent as a POST.
Page SiteBrowser::send(const QString &url, const QByteArray *form, const Headers &headers)
{
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(m_ca);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (form)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Caller headers are set last, so they can override the content type given above.
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply *reply = form ? m_manager.post(request, *form) : m_manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Gives up after 20 seconds. The loop is the timer's receiver, so a timer still pending when
    // the loop is destroyed does nothing.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Page page;
    // Aborting marks the reply as cancelled, so a timeout shows up in page.error; status stays 0
    // if no response header had arrived.
    if (!reply->isFinished())
        reply->abort();
    page.error = reply->error();
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    page.body = reply->readAll();
    page.text = QString::fromUtf8(page.body);
    page.location = QString::fromUtf8(reply->rawHeader("Location"));
    page.contentType = reply->rawHeader("Content-Type");
    reply->deleteLater();
    return page;
}

QList<QNetworkCookie> SiteBrowser::cookies() const
{
    return static_cast<OpenJar *>(m_manager.cookieJar())->allCookies();
}

QString SiteBrowser::cookieStartingWith(const QString &prefix) const
{
    QString value;
    for (const QNetworkCookie &cookie : cookies())
        if (QString::fromUtf8(cookie.name()).startsWith(prefix))
            value = QString::fromUtf8(cookie.value());
    return value;
}

void SiteBrowser::setCookie(const QNetworkCookie &cookie, const QString &url)
{
    // The jar fills in a missing domain or path from the URL and rejects a cookie whose domain
    // does not fit it.
    m_manager.cookieJar()->setCookiesFromUrl({cookie}, QUrl(url));
}

void SiteBrowser::clearCookies()
{
    static_cast<OpenJar *>(m_manager.cookieJar())->setAllCookies({});
}

QString scrapeMinimal(const QString &pattern, const QString &text)
{
    QRegExp rx(pattern);
    // On "x period : 12, y : 3," the pattern ".+period\s:\s(.+)," captures "12" here, while greedy
    // matching captures "12, y : 3".
    rx.setMinimal(true);
    rx.exactMatch(text);
    return rx.cap(1);
}

QString scrapeGreedy(const QString &pattern, const QString &text)
{
    QRegExp rx(pattern);
    rx.exactMatch(text);
    return rx.cap(1);
}

bool exactGreedy(const QString &pattern, const QString &text)
{
    QRegExp rx(pattern);
    return rx.exactMatch(text);
}

QJsonObject jsonpPayload(const QString &text)
{
    // For cb({"a":1}) the capture is {"a":1}. It ends at the first closing parenthesis.
    return QJsonDocument::fromJson(scrapeMinimal(QStringLiteral(".*\\((.*)\\)"), text).toUtf8())
        .object();
}

QJsonObject jsonObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray typed(const QString &value)
{
    // "a@b c" becomes "a%40b%20c".
    return value.toUtf8().toPercentEncoding();
}

QMap<QString, SeededAccount> seededAccounts(SiteBrowser &browser, const SimHosts &hosts, int type)
{
    const Page login = browser.post(
        hosts.url(QStringLiteral("VendorUserApi_60080"), QStringLiteral("/?act=login")),
        DemoAccount::loginForm());
    const QString token = jsonObject(login.body).value(QStringLiteral("token")).toString();
    const Page list = browser.post(
        hosts.url(QStringLiteral("VendorUserApi_60080"), QStringLiteral("/?act=listacc")),
        "token=" + token.toUtf8());
    QMap<QString, SeededAccount> out;
    for (const QJsonValue &entry : jsonObject(list.body).value(QStringLiteral("list")).toArray()) {
        const QJsonObject o = entry.toObject();
        // Entries of other types are dropped, and a repeated account keeps its last entry. A
        // failed login simply leaves the map empty.
        if (o.value(QStringLiteral("type")).toInt() == type)
            out.insert(o.value(QStringLiteral("account")).toString(),
                       SeededAccount{o.value(QStringLiteral("pwd")).toString(),
                                     o.value(QStringLiteral("uid")).toString(),
                                     o.value(QStringLiteral("nickname")).toString(),
                                     o.value(QStringLiteral("avatar")).toString()});
    }
    return out;
}
