#pragma once

#include "accounts/Platform.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the add dialog says besides the platforms' sign-ins: the vendor's
// act=addaccount request and answer, and how the dialog tells its replies apart.
namespace AddAccountProtocol {

// ---- reply routing ----

enum class ReplyKind
{
    VendorAddAccount,
    FirstStep, // a platform's login
    Profile,   // its profile page or interface
    Other,
};

// First prefix the reply URL starts with, in this order: the vendor's
// act=addaccount, then every platform's sign-in rows (LoginSource::routeAny). A
// sign-in step names its platform in *platform when one is given.
ReplyKind route(const QString &replyUrl, std::optional<Platform> *platform = nullptr);

// ---- vendor registration ----

QString addAccountUrl();

struct Registration
{
    QString account;
    int type = 0;
    QString token;
    QString password;
    QString avatar;
    QString nickname;
    QString uid;
    QString userWeb;
};
// account, type, token, pwd, avatar, nickname, uid, userweb: every value
// percent-encoded, in this order.
QByteArray addAccountBody(const Registration &registration);
// The same body with pwd and token blanked.
QString addAccountBodyForLog(const Registration &registration);

struct VendorAnswer
{
    bool parsed = false;
    int status = -1;
    QString info;
};
VendorAnswer readVendorAnswer(const QByteArray &body);

} // namespace AddAccountProtocol
