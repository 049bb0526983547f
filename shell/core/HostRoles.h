#pragma once

#include <QList>
#include <QString>

// Every server Miradesk and Miraboot talk to, by role. The addresses come from
// "hosts.ini" in the working directory; a missing file or key points the role at
// Mirasim's default listener on 127.0.0.1.
enum class HostRole
{
    NeteaseWeb,
    NeteaseMobileWeb,
    NeteasePassport,
    YygPassport,
    YygApi,
    YygMember,
    YygCart,
    YygTrade,
    YygMobileWeb,
    YygWeixin,
    YygUserHome,
    YygFaceImage,
    YygWeb,
    VendorWeb,
    VendorImageHost,
    VendorUpdateHost,
    VendorUserApi,     // account service, port 60080
    VendorUserPush,    // push channel of the account host, TCP port 8080
    VendorNeteaseApi,  // NetEase data service, port 60080 ("act=rec")
    VendorNeteaseData, // NetEase data service, port 60001
    VendorYygApi,      // Yyg data service, port 60000
    VendorYygRank,     // Yyg data service, port 60017
    VendorNeteaseRank, // NetEase ranking on the Yyg data host, port 16317
    VendorNewsApi,     // notice feed, port 60020
};

// Who runs a host: the vendor, or one of the two platforms.
enum class Party
{
    Vendor,
    Netease,
    Yyg,
};

namespace HostRoles {

// All roles, in the order of the hosts.ini documentation.
const QList<HostRole> &all();

// The web roles (http or https) a party runs; the vendor's push port is not one.
QList<HostRole> ofParty(Party party);

// The key of the role in the [roles] section of hosts.ini.
QString key(HostRole role);

// Mirasim's default listener for the role.
QString defaultBase(HostRole role);

// "scheme://host:port" of the role, without a trailing slash.
QString base(HostRole role);

// base(role) + pathAndQuery; pathAndQuery starts with "/".
QString url(HostRole role, const QString &pathAndQuery);

// Host and port as a browser would write them in a Host header ("host" or "host:port").
QString hostHeader(HostRole role);

// Host name and port of a role, for the TCP push channel.
QString hostName(HostRole role);
quint16 port(HostRole role);

// The PEM file named by [tls] ca, or empty.
QString caFile();

// Why hosts.ini in the working directory is not used (it or the folder can be
// changed by another user), or empty when it is used or absent. An untrusted
// file is ignored as a whole, with a warning: every role keeps its default.
QString untrustedReason();
// Why the file named by [tls] ca is not trusted, or empty (also when none is named).
QString caUntrustedReason();

// Re-reads hosts.ini from the working directory (tests rewrite it between cases).
void reload();

// Trusts the system's authorities plus those of [tls] ca for every TLS connection,
// unless that file can be changed by another user (then a warning, and only the
// system's authorities). Verification itself is never switched off.
void applyTlsTrust();

} // namespace HostRoles
