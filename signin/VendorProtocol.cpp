/*
 * Builds the sign-in's request bodies and addresses and turns reply bodies into plain structs,
 * keeping no state between calls. The readers start from the struct's defaults and return early
 * when the JSON does not parse or the status does not fit, so a caller has to look at parsed, ok
 * or status before it uses the strings. The success status differs by request: 0 for login and
 * list, 1 for the start of a QQ or WeChat login, 2 for a finished check.
 */
#include "signin/VendorProtocol.h"

#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace VendorProtocol {

QByteArray loginBody(const QString &account, const QString &password)
{
    return Http::Form()
        .typed(QStringLiteral("mobile"), account)
        .composed(QStringLiteral("pwd"), passwordDigest(password))
        .toBody();
}

QByteArray listBody(const QString &token)
{
    return Http::Form()
        .composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("type"), QStringLiteral("0"))
        .toBody();
}

QString wechatStartUrl()
{
    return HostRoles::url(HostRole::VendorWeb, QStringLiteral("/oauth/wechat/qrcode.php"));
}

QString qqStartUrl()
{
    return HostRoles::url(HostRole::VendorWeb, QStringLiteral("/oauth/qq/getloginurl.php"));
}

QString appPictureUrl()
{
    return HostRoles::url(HostRole::VendorImageHost, QStringLiteral("/down_app.png"));
}

LoginReply readLogin(const QByteArray &body)
{
    LoginReply reply;
    const QJsonObject object = Reply::parseObject(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    reply.status = Reply::integer(object, QStringLiteral("status"));
    if (reply.status == 0) {
        reply.token = Reply::string(object, QStringLiteral("token"));
        reply.qq = Reply::string(object, QStringLiteral("qq"));
        reply.nickname = Reply::string(object, QStringLiteral("nickname"));
    }
    return reply;
}

ListReply readList(const QByteArray &body)
{
    ListReply reply;
    const QJsonObject object = Reply::parseObject(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    reply.status = Reply::integer(object, QStringLiteral("status"));
    // Read before the status test, because handsOver() needs info precisely when the status is not
    // 0.
    reply.info = Reply::string(object, QStringLiteral("info"));
    if (reply.status != 0)
        return reply;
    // A missing "list", or one that is not an array, gives an empty array, so status 0 then hands
    // over no entries.
    const QJsonArray list = object.value(QStringLiteral("list")).toArray();
    for (const QJsonValue &value : list) {
        // An element that is not an object becomes an empty object and still adds an entry.
        const QJsonObject o = value.toObject();
        ListEntry entry;
        entry.account = Reply::string(o, QStringLiteral("account"));
        entry.pwd = Reply::string(o, QStringLiteral("pwd"));
        entry.type = Reply::integer(o, QStringLiteral("type"));
        entry.uid = Reply::integer(o, QStringLiteral("uid"));
        entry.nickname = Reply::string(o, QStringLiteral("nickname"));
        entry.avatar = Reply::string(o, QStringLiteral("avatar"));
        entry.userWeb = Reply::integer(o, QStringLiteral("userweb"));
        reply.entries << entry;
    }
    return reply;
}

ThirdStartReply readThirdStart(const QByteArray &body)
{
    ThirdStartReply reply;
    bool parsed = false;
    const QJsonObject object = Reply::parseObject(body, &parsed);
    // Unparsed and refused replies look the same to the caller: ok is false and both URLs are
    // empty.
    if (!parsed || Reply::integer(object, QStringLiteral("status")) != 1)
        return reply;
    reply.ok = true;
    reply.loginUrl = Reply::string(object, QStringLiteral("loginurl"));
    reply.checkUrl = Reply::string(object, QStringLiteral("checkurl"));
    return reply;
}

ThirdCheckReply readThirdCheck(const QByteArray &body)
{
    ThirdCheckReply reply;
    // A copy, since body is const. Spaces keep the length and JSON skips them: [{"status":1}] is
    // parsed as {"status":1} with a space on either side.
    QByteArray text = body;
    if (text.startsWith('['))
        text[0] = ' ';
    if (text.endsWith(']'))
        text[text.size() - 1] = ' ';
    const QJsonObject object = Reply::parseObject(text, &reply.parsed);
    if (!reply.parsed)
        return reply;
    reply.status = Reply::integer(object, QStringLiteral("status"));
    if (reply.status != 2)
        return reply;
    bool tokenParsed = false;
    // The value of tokenjson is a string that itself holds JSON, so it is parsed a second time.
    // Its own status counts from 0: a finished login has 2 outside and 0 inside.
    const QJsonObject token = Reply::parseObject(
        Reply::string(object, QStringLiteral("tokenjson")).toUtf8(), &tokenParsed);
    if (tokenParsed && Reply::integer(token, QStringLiteral("status")) == 0) {
        reply.tokenOk = true;
        reply.token = Reply::string(token, QStringLiteral("token"));
        reply.nickname = Reply::string(token, QStringLiteral("nickname"));
        reply.qq = Reply::string(token, QStringLiteral("qq"));
    }
    return reply;
}

QString maskedForLog(const QByteArray &body)
{
    // Any reply may be passed in; one that is not a list yields no entries. Passwords must be
    // registered before mask() runs, or this very line would show them.
    const ListReply list = readList(body);
    for (const ListEntry &entry : list.entries)
        LogMask::registerSecret(entry.pwd);
    return LogMask::mask(Reply::text(body));
}

} // namespace VendorProtocol
