#include "accounts/ListItemProtocol.h"

#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/VendorService.h"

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

ReplyKind route(const SignInRoutes &rows, const QString &replyUrl, const QString &avatarUrl)
{
    const SignInStep before = Http::route(replyUrl, rows.beforeAvatar, SignInStep::Other);
    if (before != SignInStep::Other)
        return before == SignInStep::First ? ReplyKind::FirstStep : ReplyKind::Profile;
    // An empty avatar URL would be a prefix of every URL.
    if (!avatarUrl.isEmpty() && replyUrl.startsWith(avatarUrl, Qt::CaseSensitive))
        return ReplyKind::Avatar;
    const SignInStep after = Http::route(replyUrl, rows.afterAvatar, SignInStep::Other);
    if (after != SignInStep::Other)
        return after == SignInStep::First ? ReplyKind::FirstStep : ReplyKind::Profile;
    if (replyUrl.startsWith(deleteAccountUrl(), Qt::CaseSensitive))
        return ReplyKind::DeleteAccount;
    return ReplyKind::Other;
}

ReplyKind route(const QString &replyUrl, const QString &avatarUrl)
{
    return route(LoginSource::allRoutes(), replyUrl, avatarUrl);
}

} // namespace ListItemProtocol
