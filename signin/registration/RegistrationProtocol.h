#pragma once

#include <QByteArray>
#include <QString>

// Registration and password reset against the vendor account service: the
// form checks in the order the user meets them, the request bodies and what
// the replies carry. No widgets here.
namespace RegistrationProtocol {

// The SMS code request needs a complete mobile number; nothing else is checked.
bool isPhoneComplete(const QString &phone);
extern const char kPhoneFormatError[];

// Which field a refused submit puts the focus on.
enum class Field
{
    None,
    PictureCode,
    Password,
    SmsCode
};

struct SubmitInput
{
    bool pictureCodeVerified = false;
    QString password;
    QString confirm;
    QString smsCode;
};

struct SubmitCheck
{
    Field field = Field::None;
    QString message; // empty when every check passed

    bool passed() const { return field == Field::None; }
};

// The first check that fails, or a passed check.
SubmitCheck checkSubmit(const SubmitInput &input);

QString sendVcodeUrl();
QString regUrl();
QString findPwdUrl();

// "mobile=" + phone + "&type=reg", for both windows.
QByteArray sendVcodeBody(const QString &phone);
// "mobile=&pwd=&smsvcode=&qq=&nickname=", pwd the MD5 hex of the password.
QByteArray regBody(const QString &phone, const QString &password, const QString &smsCode,
                   const QString &qq, const QString &nickname);
// "mobile=&pwd=&smsvcode=", pwd the MD5 hex of the new password.
QByteArray findPwdBody(const QString &phone, const QString &password, const QString &smsCode);

// The copy of a body that may go to the log: password digests blanked.
QString bodyForLog(const QByteArray &body);

struct ActionReply
{
    bool parsed = false;
    int status = -1;
    QString info;

    bool succeeded() const { return parsed && status == 0; }
};
ActionReply readActionReply(const QByteArray &body);

} // namespace RegistrationProtocol
