/*
 * Turns the add dialog's traffic into plain values and back, without sending anything or keeping
 * state between calls. The dialog first passes a reply's URL to route, and the kind it gets back
 * selects the reader for the body. Readers that return a parsed flag leave their default values in
 * place when the JSON cannot be read. The registration form comes from one builder for both the
 * sent body and the logged one, which keeps their fields and order the same.
 */
#include "accounts/add/AddAccountProtocol.h"

#include "accounts/PlatformLogin.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/core/VendorService.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace AddAccountProtocol {

namespace {

// The log's copy carries the password and the vendor token blanked.
Http::Form registrationForm(const Registration &r, bool forLog)
{
    Http::Form form;
    // Decides per value which copy is being built: the log gets the mask, the request gets the
    // real text. A new confidential field has to be added through this lambda to be masked.
    const auto secret = [&form, forLog](const QString &key, const QString &value) {
        forLog ? form.composed(key, LogMask::kMasked) : form.typed(key, value);
    };
    form.typed(QStringLiteral("account"), r.account)
        .typed(QStringLiteral("type"), QString::number(r.type));
    secret(QStringLiteral("token"), r.token);
    secret(QStringLiteral("pwd"), r.password);
    form.typed(QStringLiteral("avatar"), r.avatar)
        .typed(QStringLiteral("nickname"), r.nickname)
        .typed(QStringLiteral("uid"), r.uid)
        .typed(QStringLiteral("userweb"), r.userWeb);
    return form;
}

} // namespace

ReplyKind route(const QString &replyUrl)
{
    // This array and the prefix list below are parallel: a match at index 2, the profile page,
    // returns kinds[2], which is Profile. An entry added or moved in one has to change in the
    // other too.
    static const ReplyKind kinds[] = {ReplyKind::VendorAddAccount, ReplyKind::PassportLogin,
                                      ReplyKind::Profile, ReplyKind::YygLogin,
                                      ReplyKind::YygLoginInfo};
    const QStringList prefixes = {
        addAccountUrl(), PlatformLogin::neteaseLoginUrl(), PlatformLogin::neteaseProfileUrl(),
        PlatformLogin::yygLoginPrefix(), PlatformLogin::yygLoginInfoPrefix()};
    const int index = Http::matchPrefix(replyUrl, prefixes);
    // A negative index means that no prefix fitted.
    return index < 0 ? ReplyKind::Other : kinds[index];
}

YygLoginAnswer readYygLogin(const QByteArray &body)
{
    YygLoginAnswer answer;
    // Stored before parsing, so the log can show the payload even when it turns out not to be
    // JSON.
    answer.payload = Reply::jsonpPayload(Reply::text(body));
    const QJsonObject object = Reply::parseObject(answer.payload.toUtf8(), &answer.parsed);
    if (!answer.parsed)
        return answer; // the login-info request decides
    answer.state = Reply::integer(object, QStringLiteral("state"));
    answer.num = Reply::integer(object, QStringLiteral("num"));
    // For example {"state":1,"num":-2} becomes WrongPassword, {"state":1,"num":5} becomes Refused,
    // and state 3 becomes Silent whatever num is.
    if (answer.state == 0)
        answer.outcome = YygLoginOutcome::AskLoginInfo;
    else if (answer.state == 1)
        answer.outcome = (answer.num == -1 || answer.num == -2) ? YygLoginOutcome::WrongPassword
                                                                : YygLoginOutcome::Refused;
    else
        answer.outcome = YygLoginOutcome::Silent;
    return answer;
}

PayloadCheck checkYygLoginInfo(const QByteArray &body)
{
    PayloadCheck check;
    check.payload = Reply::jsonpPayload(Reply::text(body));
    QJsonParseError error;
    // Called for its error alone; the document is dropped. After a successful parse the error
    // string says that no error occurred, so parserError is not empty then either.
    QJsonDocument::fromJson(check.payload.toUtf8(), &error);
    check.parserError = error.errorString();
    return check;
}

QString addAccountUrl()
{
    return VendorService::actionUrl(QStringLiteral("addaccount"));
}

QByteArray addAccountBody(const Registration &registration)
{
    return registrationForm(registration, false).toBody();
}

QString addAccountBodyForLog(const Registration &registration)
{
    return registrationForm(registration, true).toString();
}

VendorAnswer readVendorAnswer(const QByteArray &body)
{
    VendorAnswer answer;
    const QJsonObject object = Reply::parseObject(body, &answer.parsed);
    // The status stays at -1 here, which keeps an unreadable answer apart from 0, the value the
    // dialog takes as success.
    if (!answer.parsed)
        return answer;
    answer.status = Reply::integer(object, QStringLiteral("status"));
    answer.info = Reply::string(object, QStringLiteral("info"));
    return answer;
}

} // namespace AddAccountProtocol
