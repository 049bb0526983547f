#include "accounts/PlatformLogin.h"

#include "shell/core/ClientClock.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QDateTime>

#include <cstdlib>

namespace PlatformLogin {

const QLatin1String kPassportFormToken("3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657");
const QString kPassportSuccessTitle = QStringLiteral("跳转提示");

namespace {

QString neteaseRoot()
{
    return HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/"));
}

// Everything after the password is the form's own fixed part and the stamp.
Http::Form &addFixedTail(Http::Form &form, qint64 t)
{
    return form.composed(QStringLiteral("token"), kPassportFormToken)
        .composed(QStringLiteral("product"), QStringLiteral("mail163"))
        .composed(QStringLiteral("url"), neteaseRoot())
        .composed(QStringLiteral("savelogin"), QStringLiteral("0"))
        .composed(QStringLiteral("isNTES"), QStringLiteral("false"))
        .composed(QStringLiteral("thirdPartyUrl"), QStringLiteral("[object+Object]"))
        .composed(QStringLiteral("token"), QString())
        .composed(QStringLiteral("t"), QString::number(t));
}

QString yygStamps(qint64 now)
{
    return QStringLiteral("&fun=jsonp") + QString::number(now - 9) + QStringLiteral("&_=") +
           QString::number(now);
}

QString yygLoginUrlEncoded(const QString &encodedAccount, const QString &encodedPassword,
                           qint64 now)
{
    return yygLoginPrefix() + QStringLiteral("&name=") + encodedAccount + QStringLiteral("&pwd=") +
           encodedPassword + yygStamps(now);
}

} // namespace

qint64 unseededStamp()
{
    return qint64(std::rand());
}

QString neteaseLoginUrl()
{
    return HostRoles::url(HostRole::NeteasePassport, QStringLiteral("/logins.jsp"));
}

QNetworkRequest neteaseLoginRequest()
{
    QNetworkRequest request(Http::toUrl(neteaseLoginUrl()));
    request.setRawHeader("Referer", neteaseRoot().toUtf8());
    request.setRawHeader("Host", HostRoles::hostHeader(HostRole::NeteasePassport).toUtf8());
    Http::applyDesktopHeaders(request);
    return request;
}

QByteArray neteaseLoginBody(const QString &account, const QString &password, qint64 t)
{
    Http::Form form;
    form.typed(QStringLiteral("username"), account).typed(QStringLiteral("password"), password);
    return addFixedTail(form, t).toBody();
}

QString neteaseLoginBodyForLog(const QString &account, qint64 t)
{
    Http::Form form;
    form.typed(QStringLiteral("username"), account)
        .composed(QStringLiteral("password"), LogMask::kMasked);
    return addFixedTail(form, t).toString();
}

PassportTitle readPassportTitle(const QString &page)
{
    PassportTitle result;
    result.title =
        Reply::scrapeExactGreedy(page, QStringLiteral(".+<title>(.+)</title>.+"), &result.matched);
    return result;
}

QString listItemPassportHint(const QString &page)
{
    return Reply::scrapeExact(page,
                              QStringLiteral(".+<div class=\"info\" id=\"eHint\">(.*)</div>"));
}

QString addDialogPassportHint(const QString &page)
{
    return Reply::scrapeExact(page,
                              QStringLiteral(".+<div class=\"info\" id=\"eHint\">(.+)</div>.+"));
}

QString neteaseProfileUrl()
{
    return HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/user/index.do"));
}

QNetworkRequest neteaseProfileRequest()
{
    return Http::desktopRequest(neteaseProfileUrl());
}

NeteaseProfile readNeteaseProfile(const QString &page)
{
    NeteaseProfile profile;
    profile.nickname = Reply::scrapeExact(
        page, QStringLiteral(".*<span\\s*class=\"txt\"\\s*pro=\"nickname\">(.+)</span>"));
    profile.avatar =
        Reply::scrapeExact(page, QStringLiteral(".*<img\\s*pro=\"avatar\".+src=\"(.+)\">.*"));
    profile.userId = Reply::scrapeExact(page, QStringLiteral(".*cid : '(.+)',.*"));
    return profile;
}

int decimalOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

qint64 nowSeconds()
{
    return ClientClock::nowSecs();
}

QString yygLoginPrefix()
{
    return HostRoles::url(HostRole::YygPassport, QStringLiteral("/JPData?action=userlogin"));
}

QString yygLoginUrl(const QString &account, const QString &password, qint64 now)
{
    return yygLoginUrlEncoded(Http::encodeTyped(account), Http::encodeTyped(password), now);
}

QString yygLoginUrlForLog(const QString &account, qint64 now)
{
    return yygLoginUrlEncoded(Http::encodeTyped(account), LogMask::kMasked, now);
}

QNetworkRequest yygLoginRequest(const QString &account, const QString &password, qint64 now)
{
    return Http::yygRequest(
        yygLoginUrl(account, password, now),
        HostRoles::url(HostRole::YygPassport, QStringLiteral("/login.html?forward=rego")),
        HostRole::YygPassport);
}

QString yygLoginStateText(const QString &body)
{
    return Reply::scrapeExact(body, QStringLiteral(".*state.*:(.*)\\}"));
}

QString yygLoginInfoPrefix()
{
    return HostRoles::url(HostRole::YygApi, QStringLiteral("/JPData?action=logininfo&fun=jsonp"));
}

QString yygLoginInfoUrl(qint64 now)
{
    return HostRoles::url(HostRole::YygApi, QStringLiteral("/JPData?action=logininfo")) +
           yygStamps(now);
}

QNetworkRequest yygLoginInfoRequest(qint64 now)
{
    return Http::yygRequest(yygLoginInfoUrl(now),
                            HostRoles::url(HostRole::YygWeb, QStringLiteral("/")),
                            HostRole::YygApi);
}

YygLoginInfo readYygLoginInfo(const QByteArray &body)
{
    YygLoginInfo info;
    const QJsonObject object = Reply::parseJsonp(body, &info.parsed);
    if (!info.parsed)
        return info;
    info.username = Reply::string(object, QStringLiteral("username"));
    info.userId = Reply::integer(object, QStringLiteral("userID"));
    info.userPhoto = Reply::string(object, QStringLiteral("userPhoto"));
    info.userWeb = Reply::string(object, QStringLiteral("userWeb"));
    return info;
}

QString yygAvatarUrl(const QString &userPhoto)
{
    return HostRoles::url(HostRole::YygFaceImage, QStringLiteral("/UserFace/160/")) + userPhoto;
}

} // namespace PlatformLogin
