#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the add dialog says besides the shared platform logins: the vendor's
// act=addaccount request and answer, how a Yyg login answer decides the next
// step, and how the dialog tells its replies apart.
namespace AddAccountProtocol {

// ---- reply routing ----

enum class ReplyKind
{
    VendorAddAccount,
    PassportLogin,
    Profile,
    YygLogin,
    YygLoginInfo,
    Other,
};

// First prefix the reply URL starts with, in this order: the vendor's
// act=addaccount, the passport login, the profile page, the Yyg login, the Yyg
// login info.
ReplyKind route(const QString &replyUrl);

// ---- Yyg login answer ----

enum class YygLoginOutcome
{
    AskLoginInfo,  // state 0, or an answer that is not JSON once unwrapped
    WrongPassword, // state 1 with num -1 or -2
    Refused,       // state 1 with another num
    Silent,        // any other state
};

struct YygLoginAnswer
{
    QString payload; // the JSONP payload as extracted, for the log
    bool parsed = false;
    int state = 0;
    int num = 0;
    YygLoginOutcome outcome = YygLoginOutcome::AskLoginInfo;
};
YygLoginAnswer readYygLogin(const QByteArray &body);

// The login-info payload and the JSON parser's verdict on it, for the log.
struct PayloadCheck
{
    QString payload;
    QString parserError;
};
PayloadCheck checkYygLoginInfo(const QByteArray &body);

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
