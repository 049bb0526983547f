#pragma once

#include <QByteArray>
#include <QString>

// What a sub-account's list item sends besides the logins, and how it tells
// its replies apart.
namespace ListItemProtocol {

// The vendor's act=delaccount request.
QString deleteAccountUrl();
// account, type and token, each percent-encoded, in this order.
QByteArray deleteAccountBody(const QString &account, int type, const QString &token);
QString deleteAccountBodyForLog(const QString &account, int type);

enum class ReplyKind
{
    PassportLogin,
    Profile,
    Avatar,
    YygLogin,
    YygLoginInfo,
    DeleteAccount,
    Other,
};

// The handler of a main-manager reply by the prefix of its URL, first match
// in this order: passport login, profile page, the avatar (only when its URL
// is known), Yyg login, Yyg login info, deletion.
ReplyKind route(const QString &replyUrl, const QString &avatarUrl);

} // namespace ListItemProtocol
