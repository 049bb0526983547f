#include "accounts/login/NeteaseLoginSource.h"

#include "accounts/NetworkCookie.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>

namespace NeteaseLogin {

const QLatin1String kPassportFormToken("3c5e8b20-9d14-4f6a-b7c2-0e81d4a9f657");
const QString kPassportSuccessTitle = QStringLiteral("跳转提示");

namespace {

const QString kLoginPath = QStringLiteral("/logins.jsp");
const QString kProfilePath = QStringLiteral("/user/index.do");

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

} // namespace

QString loginUrl()
{
    return HostRoles::url(HostRole::NeteasePassport, kLoginPath);
}

QNetworkRequest loginRequest()
{
    QNetworkRequest request(Http::toUrl(loginUrl()));
    request.setRawHeader("Referer", neteaseRoot().toUtf8());
    request.setRawHeader("Host", HostRoles::hostHeader(HostRole::NeteasePassport).toUtf8());
    Http::applyDesktopHeaders(request);
    return request;
}

QByteArray loginBody(const QString &account, const QString &password, qint64 t)
{
    Http::Form form;
    form.typed(QStringLiteral("username"), account).typed(QStringLiteral("password"), password);
    return addFixedTail(form, t).toBody();
}

QString loginBodyForLog(const QString &account, qint64 t)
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

QString profileUrl()
{
    return HostRoles::url(HostRole::NeteaseWeb, kProfilePath);
}

QNetworkRequest profileRequest()
{
    return Http::desktopRequest(profileUrl());
}

Profile readProfile(const QString &page)
{
    Profile profile;
    profile.nickname = Reply::scrapeExact(
        page, QStringLiteral(".*<span\\s*class=\"txt\"\\s*pro=\"nickname\">(.+)</span>"));
    profile.avatar =
        Reply::scrapeExact(page, QStringLiteral(".*<img\\s*pro=\"avatar\".+src=\"(.+)\">.*"));
    profile.userId = Reply::scrapeExact(page, QStringLiteral(".*cid : '(.+)',.*"));
    return profile;
}

QString sessionToken(const QList<QNetworkCookie> &cookies)
{
    return lastCookieValue(cookies, kSessionCookie);
}

} // namespace NeteaseLogin

namespace {

using Kind = LoginStep::Kind;

// What the add dialog shows when the passport or the profile page gives it nothing better.
const QString kAddDialogFailed = QStringLiteral("登录小号失败，请登录夺宝官网查看");

} // namespace

SignInRoutes NeteaseLoginSource::routes() const
{
    SignInRoutes routes;
    routes.beforeAvatar = {{HostRole::NeteasePassport, NeteaseLogin::kLoginPath, SignInStep::First},
                           {HostRole::NeteaseWeb, NeteaseLogin::kProfilePath, SignInStep::Profile}};
    return routes;
}

PlatformLogin::LoginStart NeteaseLoginSource::start(const QString &account, const QString &password,
                                                    qint64 (*stamp)()) const
{
    PlatformLogin::LoginStart start;
    const qint64 t = stamp();
    start.forLog = NeteaseLogin::loginBodyForLog(account, t);
    start.request = NeteaseLogin::loginRequest();
    start.body = NeteaseLogin::loginBody(account, password, t);
    start.post = true;
    return start;
}

LoginStep NeteaseLoginSource::readFirst(Reader reader, const LoginReply &reply,
                                        const NetworkCookie *store) const
{
    const QString page = Reply::text(reply.body);
    const NeteaseLogin::PassportTitle title = NeteaseLogin::readPassportTitle(page);
    qDebug().noquote() << (title.matched ? QStringLiteral(" is match")
                                         : QStringLiteral("is not match ..."))
                       << title.title;
    protectCookieValues(store);
    for (const QNetworkCookie &cookie : store->getCookies())
        qDebug().noquote() << QString::fromUtf8(cookie.name());
    LoginStep step;
    if (title.title == NeteaseLogin::kPassportSuccessTitle) {
        step.kind = Kind::Next;
        step.next.request = NeteaseLogin::profileRequest();
        return step;
    }
    step.kind = Kind::Refused;
    if (reader == Reader::AddDialog) {
        const QString hint = NeteaseLogin::addDialogPassportHint(page);
        step.hint = hint.isEmpty() ? kAddDialogFailed : hint;
    } else {
        step.hint = NeteaseLogin::listItemPassportHint(page);
    }
    return step;
}

LoginStep NeteaseLoginSource::readProfile(Reader reader, const LoginReply &reply,
                                          const QString &) const
{
    if (reader == Reader::ListItem)
        qDebug().noquote() << "redirect" << reply.redirect;
    const NeteaseLogin::Profile page = NeteaseLogin::readProfile(Reply::text(reply.body));
    LoginStep step;
    // The page has no home-page id of its own; the vendor's record takes the user id for it.
    step.profile =
        LoginProfile{page.nickname, page.avatar, PlatformLogin::decimalOrZero(page.userId),
                     std::nullopt,  page.avatar, page.userId,
                     page.userId};
    qDebug().noquote() << QStringLiteral("nickname=") + page.nickname + QStringLiteral(" image=") +
                              page.avatar + QStringLiteral(" userid=") + page.userId;
    if (reader == Reader::AddDialog) {
        // The dialog registers whatever names a user id, a nickname or not.
        if (page.userId.isEmpty()) {
            step.kind = Kind::Unreadable;
            step.hint = kAddDialogFailed;
            return step;
        }
        step.kind = Kind::SignedIn;
        step.detail = page.userId;
        return step;
    }
    if (page.nickname.isEmpty()) {
        step.kind = Kind::Refused;
        step.challenge = true;
        step.hint = QStringLiteral("登录失败，点击处理此问题");
        return step;
    }
    if (page.userId.isEmpty()) {
        // A page cut short before the user id would leave the account signed in as user
        // 0, its dashboard closed for good. (A user id that is there but no number is
        // the platform's answer, and stands.)
        step.kind = Kind::Unreadable;
        return step;
    }
    step.kind = Kind::SignedIn;
    step.detail = page.userId;
    return step;
}
