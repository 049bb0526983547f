#pragma once

#include "shell/core/VendorService.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The vendor account service as the login window speaks it: request bodies
// and what the replies carry. No widgets here.
namespace VendorProtocol {

using VendorService::actionUrl;
using VendorService::passwordDigest;

// "mobile=" + account + "&pwd=" + digest; the account is typed, so percent-encoded.
QByteArray loginBody(const QString &account, const QString &password);
// "token=" + token + "&type=0"
QByteArray listBody(const QString &token);

QString wechatStartUrl();
QString qqStartUrl();
QString appPictureUrl();

struct LoginReply
{
    bool parsed = false;
    int status = -1;
    QString token;
    QString qq;
    QString nickname;
};
// act=login: token, qq and nickname are taken only on status 0.
LoginReply readLogin(const QByteArray &body);

struct ListEntry
{
    QString account;
    QString pwd;
    int type = 0;
    int uid = 0;
    QString nickname;
    QString avatar;
    int userWeb = 0;
};

struct ListReply
{
    bool parsed = false;
    int status = -1;
    QList<ListEntry> entries;
    QString info;

    // Status 0 hands over the list; "none…" hands over an empty one.
    bool handsOver() const
    {
        return parsed && (status == 0 || info.startsWith(QLatin1String("none")));
    }
};
ListReply readList(const QByteArray &body);

struct ThirdStartReply
{
    bool ok = false; // status 1
    QString loginUrl;
    QString checkUrl;
};
ThirdStartReply readThirdStart(const QByteArray &body);

struct ThirdCheckReply
{
    bool parsed = false;
    int status = -1;      // 1 waiting, 2 done
    bool tokenOk = false; // tokenjson parsed with status 0
    QString token;
    QString nickname;
    QString qq;
};
// The check URL may wrap its object in "[" "]": those two bytes become spaces.
ThirdCheckReply readThirdCheck(const QByteArray &body);

// The reply body with the password digest, the token and the accounts' pwd
// values masked, for the log.
QString maskedForLog(const QByteArray &body);

} // namespace VendorProtocol
