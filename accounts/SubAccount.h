#pragma once

#include "accounts/Platform.h"

#include <QMetaType>
#include <QString>

// One platform account the user attached. A plain value: every holder keeps
// its own copy, and only the account's list item keeps its copy up to date.
struct SubAccount
{
    int uid = 0;          // platform user id (NetEase "cid", Yyg "userID"); 0 while unknown
    QString nickname;     // platform nickname, replaced at every profile read
    QString avatarUrl;    // avatar picture on the platform; empty until the profile is read
    QString account;      // login name exactly as typed; identifies the account to the vendor
    QString password;     // in clear: every platform (re)login sends it again
    int type = 0;         // as the vendor list gives it; read it through platform()
    int vendorUid = 0;    // the vendor's id for the account; 0 when added in this run
    QString vendorAvatar; // avatar URL the vendor stored
    int userWeb = 0;      // id of the account's home page on the platform

    // The record the main window keeps: the seven values the vendor list (or
    // an add) supplies, with uid 0 and no avatar URL yet.
    static SubAccount fromList(const QString &account, const QString &password, int type,
                               int vendorUid, const QString &nickname, int userWeb,
                               const QString &vendorAvatar)
    {
        SubAccount record;
        record.account = account;
        record.password = password;
        record.type = type;
        record.vendorUid = vendorUid;
        record.nickname = nickname;
        record.userWeb = userWeb;
        record.vendorAvatar = vendorAvatar;
        return record;
    }

    std::optional<Platform> platform() const { return platformFromType(type); }
};

Q_DECLARE_METATYPE(SubAccount)
