/*
 * Builds the vendor's deletion request and tells the session's replies apart by URL.
 * AccountSession posts deleteAccountBody() to deleteAccountUrl() and later gives the URL of each
 * main-manager reply to route(), which compares it with that same address and with the login
 * addresses from PlatformLogin.
 */
#include "accounts/ListItemProtocol.h"

#include "accounts/PlatformLogin.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/VendorService.h"

#include <QStringList>
#include <QVector>

namespace ListItemProtocol {

QString deleteAccountUrl()
{
    return VendorService::actionUrl(QStringLiteral("delaccount"));
}

QByteArray deleteAccountBody(const QString &account, int type, const QString &token)
{
    return Http::Form()
        .typed(QStringLiteral("account"), account)
        .typed(QStringLiteral("type"), QString::number(type))
        .typed(QStringLiteral("token"), token)
        .toBody();
}

QString deleteAccountBodyForLog(const QString &account, int type)
{
    // Keep the fields in step with deleteAccountBody(). The token is not even a parameter, so it
    // cannot reach the log through here.
    return Http::Form()
        .typed(QStringLiteral("account"), account)
        .typed(QStringLiteral("type"), QString::number(type))
        .composed(QStringLiteral("token"), LogMask::kMasked)
        .toString();
}

ReplyKind route(const QString &replyUrl, const QString &avatarUrl)
{
    // Entry i of one list belongs to entry i of the other, so both must grow together. Index 2 is
    // Avatar when the avatar URL is known and YygLogin when it is not.
    QStringList prefixes;
    QVector<ReplyKind> kinds;
    const auto add = [&](const QString &prefix, ReplyKind kind) {
        prefixes << prefix;
        kinds << kind;
    };
    add(PlatformLogin::neteaseLoginUrl(), ReplyKind::PassportLogin);
    add(PlatformLogin::neteaseProfileUrl(), ReplyKind::Profile);
    // An empty avatar URL would be a prefix of every URL.
    if (!avatarUrl.isEmpty())
        add(avatarUrl, ReplyKind::Avatar);
    add(PlatformLogin::yygLoginPrefix(), ReplyKind::YygLogin);
    add(PlatformLogin::yygLoginInfoPrefix(), ReplyKind::YygLoginInfo);
    add(deleteAccountUrl(), ReplyKind::DeleteAccount);
    const int index = Http::matchPrefix(replyUrl, prefixes);
    return index < 0 ? ReplyKind::Other : kinds.at(index);
}

} // namespace ListItemProtocol
