#pragma once

#include "accounts/LoginSource.h"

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
    FirstStep, // the platform's login
    Profile,   // its profile page or interface
    Avatar,
    DeleteAccount,
    Other,
};

// The handler of a main-manager reply by the prefix of its URL, first match in this
// order: the platform's rows before the avatar, the avatar (only when its URL is
// known), its rows after the avatar, deletion.
ReplyKind route(const SignInRoutes &rows, const QString &replyUrl, const QString &avatarUrl);
// The same with every platform's rows (LoginSource::allRoutes), for a row of no platform.
ReplyKind route(const QString &replyUrl, const QString &avatarUrl);

} // namespace ListItemProtocol
