#include "accounts/add/AddAccountProtocol.h"

#include "accounts/LoginSource.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/core/VendorService.h"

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

ReplyKind route(const QString &replyUrl, std::optional<Platform> *platform)
{
    if (replyUrl.startsWith(addAccountUrl(), Qt::CaseSensitive))
        return ReplyKind::VendorAddAccount;
    const std::optional<LoginSource::RoutedStep> routed = LoginSource::routeAny(replyUrl);
    if (!routed)
        return ReplyKind::Other;
    if (platform)
        *platform = routed->platform;
    return routed->step == SignInStep::First ? ReplyKind::FirstStep : ReplyKind::Profile;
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
