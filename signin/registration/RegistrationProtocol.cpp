/*
 * Holds the rules and wire format behind the phone forms, free of any window. A form asks
 * checkSubmit() first, then builds a body and sends it to the matching URL, and readActionReply()
 * turns the answer into a flag, a status and a text.
 */
#include "signin/registration/RegistrationProtocol.h"

#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"
#include "signin/VendorProtocol.h"

namespace RegistrationProtocol {

const char kPhoneFormatError[] = "手机号码格式错误";

// Counts characters only and does not look at what they are.
bool isPhoneComplete(const QString &phone)
{
    return phone.length() == 11;
}

SubmitCheck checkSubmit(const SubmitInput &input)
{
    if (!input.pictureCodeVerified)
        return {Field::PictureCode, QStringLiteral("图形验证码错误")};
    // Length comes before equality, so "abc" typed twice is reported as too short, while "123456"
    // against "123457" gets past this test and fails the next.
    if (input.password.length() < 6 || input.confirm.length() < 6)
        return {Field::Password, QStringLiteral("密码长度不得少于6位")};
    if (input.password != input.confirm)
        return {Field::Password, QStringLiteral("两次输入的密码不同")};
    if (input.smsCode.length() != 4)
        return {Field::SmsCode, QStringLiteral("验证码格式错误")};
    // The default field is Field::None, which passed() reads as success.
    return {};
}

QString sendVcodeUrl()
{
    return VendorProtocol::actionUrl(QStringLiteral("sendvcode"));
}

QString regUrl()
{
    return VendorProtocol::actionUrl(QStringLiteral("reg"));
}

QString findPwdUrl()
{
    return VendorProtocol::actionUrl(QStringLiteral("findpwd"));
}

QByteArray sendVcodeBody(const QString &phone)
{
    return Http::Form()
        .typed(QStringLiteral("mobile"), phone)
        .composed(QStringLiteral("type"), QStringLiteral("reg"))
        .toBody();
}

// Values the user entered go in through typed(), values made by the code through composed(). The
// password enters the body only as its digest.
QByteArray regBody(const QString &phone, const QString &password, const QString &smsCode,
                   const QString &qq, const QString &nickname)
{
    return Http::Form()
        .typed(QStringLiteral("mobile"), phone)
        .composed(QStringLiteral("pwd"), VendorProtocol::passwordDigest(password))
        .typed(QStringLiteral("smsvcode"), smsCode)
        .typed(QStringLiteral("qq"), qq)
        .typed(QStringLiteral("nickname"), nickname)
        .toBody();
}

QByteArray findPwdBody(const QString &phone, const QString &password, const QString &smsCode)
{
    return Http::Form()
        .typed(QStringLiteral("mobile"), phone)
        .composed(QStringLiteral("pwd"), VendorProtocol::passwordDigest(password))
        .typed(QStringLiteral("smsvcode"), smsCode)
        .toBody();
}

QString bodyForLog(const QByteArray &body)
{
    return LogMask::mask(QString::fromUtf8(body));
}

ActionReply readActionReply(const QByteArray &body)
{
    ActionReply reply;
    const QJsonObject object = Reply::parseObject(body, &reply.parsed);
    // Status stays -1 and info empty here, so succeeded() is false for an unreadable answer.
    if (!reply.parsed)
        return reply;
    reply.status = Reply::integer(object, QStringLiteral("status"));
    reply.info = Reply::string(object, QStringLiteral("info"));
    return reply;
}

} // namespace RegistrationProtocol
