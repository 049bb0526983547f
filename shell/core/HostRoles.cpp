/*
 * Resolves each role to an address from hosts.ini or to its built-in default, and derives URLs,
 * host names, ports and the TLS authorities from the result. The first lookup fills one shared
 * table, which then serves all later ones until reload() reads the file again. The file is used
 * only if it passes the FileTrust checks. applyTlsTrust() reads the table too, but reload() does
 * not call it, so a changed ca takes effect only when it is called again.
 */
#include "shell/core/HostRoles.h"

#include "shell/core/FileTrust.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

struct RoleInfo
{
    HostRole role;
    // The name in hosts.ini can differ from the enum's: VendorNeteaseRank is read from
    // "VendorYygApi_16317".
    const char *key;
    // Used as written, without the trimming a value from the file gets, so it must not end in a
    // slash.
    const char *defaultBase;
};

// Mirasim's default listeners. Its README lists the same table.
const RoleInfo kRoles[] = {
    {HostRole::NeteaseWeb, "NeteaseWeb", "http://127.0.0.1:61010"},
    {HostRole::NeteaseMobileWeb, "NeteaseMobileWeb", "http://127.0.0.1:61011"},
    {HostRole::NeteasePassport, "NeteasePassport", "https://127.0.0.1:61012"},
    {HostRole::YygPassport, "YygPassport", "https://127.0.0.1:61020"},
    {HostRole::YygApi, "YygApi", "http://127.0.0.1:61021"},
    {HostRole::YygMember, "YygMember", "http://127.0.0.1:61022"},
    {HostRole::YygCart, "YygCart", "http://127.0.0.1:61023"},
    {HostRole::YygTrade, "YygTrade", "http://127.0.0.1:61024"},
    {HostRole::YygMobileWeb, "YygMobileWeb", "http://127.0.0.1:61025"},
    {HostRole::YygWeixin, "YygWeixin", "http://127.0.0.1:61026"},
    {HostRole::YygUserHome, "YygUserHome", "http://127.0.0.1:61027"},
    {HostRole::YygFaceImage, "YygFaceImage", "http://127.0.0.1:61028"},
    {HostRole::YygWeb, "YygWeb", "http://127.0.0.1:61029"},
    {HostRole::VendorWeb, "VendorWeb", "http://127.0.0.1:61001"},
    {HostRole::VendorImageHost, "VendorImageHost", "http://127.0.0.1:61002"},
    {HostRole::VendorUpdateHost, "VendorUpdateHost", "http://127.0.0.1:61003"},
    {HostRole::VendorUserApi, "VendorUserApi_60080", "http://127.0.0.1:60080"},
    {HostRole::VendorUserPush, "VendorUserApi_8080", "tcp://127.0.0.1:8080"},
    {HostRole::VendorNeteaseApi, "VendorNeteaseApi_60080", "http://127.0.0.1:60080"},
    {HostRole::VendorNeteaseData, "VendorNeteaseApi_60001", "http://127.0.0.1:60001"},
    {HostRole::VendorYygApi, "VendorYygApi_60000", "http://127.0.0.1:60000"},
    {HostRole::VendorYygRank, "VendorYygApi_60017", "http://127.0.0.1:60017"},
    {HostRole::VendorNeteaseRank, "VendorYygApi_16317", "http://127.0.0.1:16317"},
    {HostRole::VendorNewsApi, "VendorNewsApi_60020", "http://127.0.0.1:60020"},
};

// Every HostRole needs a row in kRoles: running past the loop is undefined behaviour, not an error
// the caller could handle.
const RoleInfo &info(HostRole role)
{
    for (const RoleInfo &r : kRoles) {
        if (r.role == role)
            return r;
    }
    Q_UNREACHABLE();
}

struct Table
{
    bool loaded = false;
    QHash<int, QString> bases;
    QString ca;
};

// Loads on first use and again after reload() has cleared the flag.
Table &table()
{
    static Table t;
    if (!t.loaded) {
        t.loaded = true;
        t.bases.clear();
        t.ca.clear();
        QHash<QString, QString> values;
        // This check must not look up a role or the ca, because the table is still empty here.
        const QString untrusted = HostRoles::untrustedReason();
        if (!untrusted.isEmpty()) {
            // values stays empty in this case, so the loop below gives every role its default and
            // no ca is set.
            qWarning().noquote() << "hosts.ini ignored:" << untrusted;
        } else {
            const QSettings ini(QStringLiteral("hosts.ini"), QSettings::IniFormat);
            for (const QString &key : ini.allKeys())
                values.insert(key, ini.value(key).toString());
        }
        for (const RoleInfo &r : kRoles) {
            // QSettings names a key in the [roles] section "roles/" plus the key.
            QString value = values.value(QStringLiteral("roles/") + QLatin1String(r.key)).trimmed();
            while (value.endsWith(QLatin1Char('/')))
                value.chop(1);
            t.bases.insert(int(r.role), value.isEmpty() ? QLatin1String(r.defaultBase) : value);
        }
        t.ca = values.value(QStringLiteral("tls/ca"));
    }
    return t;
}

QUrl baseUrl(HostRole role)
{
    return QUrl(HostRoles::base(role));
}

} // namespace

namespace HostRoles {

// Built once from kRoles, so the order of its rows is the order callers get.
const QList<HostRole> &all()
{
    static const QList<HostRole> roles = [] {
        QList<HostRole> list;
        for (const RoleInfo &r : kRoles)
            list << r.role;
        return list;
    }();
    return roles;
}

// Kept by hand, apart from kRoles: a new web role must be added here too, since
// ExternalLink::open() checks links against this list. VendorUserPush is left out because its
// address is not a web one.
QList<HostRole> ofParty(Party party)
{
    switch (party) {
    case Party::Netease:
        return {HostRole::NeteaseWeb, HostRole::NeteaseMobileWeb, HostRole::NeteasePassport};
    case Party::Yyg:
        return {HostRole::YygPassport, HostRole::YygApi,      HostRole::YygMember,
                HostRole::YygCart,     HostRole::YygTrade,    HostRole::YygMobileWeb,
                HostRole::YygWeixin,   HostRole::YygUserHome, HostRole::YygFaceImage,
                HostRole::YygWeb};
    case Party::Vendor:
        return {HostRole::VendorWeb,     HostRole::VendorImageHost,  HostRole::VendorUpdateHost,
                HostRole::VendorUserApi, HostRole::VendorNeteaseApi, HostRole::VendorNeteaseData,
                HostRole::VendorYygApi,  HostRole::VendorYygRank,    HostRole::VendorNeteaseRank,
                HostRole::VendorNewsApi};
    }
    return {};
}

QString key(HostRole role)
{
    return QLatin1String(info(role).key);
}

QString defaultBase(HostRole role)
{
    return QLatin1String(info(role).defaultBase);
}

QString base(HostRole role)
{
    return table().bases.value(int(role));
}

QString url(HostRole role, const QString &pathAndQuery)
{
    return base(role) + pathAndQuery;
}

QString hostHeader(HostRole role)
{
    const QUrl u = baseUrl(role);
    const int defaultPort = u.scheme() == QLatin1String("https") ? 443 : 80;
    if (u.port() == -1 || u.port() == defaultPort)
        return u.host();
    return u.host() + QLatin1Char(':') + QString::number(u.port());
}

QString hostName(HostRole role)
{
    return baseUrl(role).host();
}

quint16 port(HostRole role)
{
    const QUrl u = baseUrl(role);
    // Any scheme but https falls back to 80, so an address for the push role should name its port.
    return quint16(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

QString caFile()
{
    return table().ca;
}

QString untrustedReason()
{
    // Whoever may write hosts.ini, or the folder that holds it, picks every server.
    if (!QFile::exists(QStringLiteral("hosts.ini")))
        return QString();
    const QString folder = FileTrust::problem(QStringLiteral("."));
    return folder.isEmpty() ? FileTrust::problem(QStringLiteral("hosts.ini")) : folder;
}

QString caUntrustedReason()
{
    const QString ca = caFile();
    // A ca that is unset or does not exist is no problem here; a missing file simply adds no
    // certificates in applyTlsTrust().
    return ca.isEmpty() || !QFile::exists(ca) ? QString() : FileTrust::problem(ca);
}

void reload()
{
    table().loaded = false;
    // Loads at once, so a warning about hosts.ini appears now and not at some later lookup.
    table();
}

// systemOnly is captured on the first call, before the default is replaced below, so each later
// call starts from the same base and does not keep the authorities of an earlier ca. Code that
// changes the default configuration before that first call would alter this base.
void applyTlsTrust()
{
    // Qt's own default reads the system's authorities only when a TLS connection needs
    // them; reading them all up front took most of a start that makes none.
    static const QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
    const QString ca = caFile();
    const QString caProblem = caUntrustedReason();
    if (!caProblem.isEmpty())
        qWarning().noquote() << "[tls] ca ignored:" << caProblem;
    if (ca.isEmpty() || !caProblem.isEmpty()) {
        // Set even though nothing is added, because an earlier call may have installed a ca that
        // no longer applies.
        QSslConfiguration::setDefaultConfiguration(systemOnly);
        return;
    }
    // A list of our own ends the loading on demand, so it must hold the system's too.
    QSslConfiguration config = systemOnly;
    // fromPath() returns an empty list when it finds no certificate, which leaves just the
    // system's authorities.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                             QSslCertificate::fromPath(ca, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace HostRoles
