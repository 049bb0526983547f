#include "accounts/login/YygLoginSource.h"

#include "accounts/NetworkCookie.h"
#include "shell/core/ClientClock.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

namespace YygLogin {

namespace {

const QString kLoginPath = QStringLiteral("/JPData?action=userlogin");
const QString kLoginInfoPath = QStringLiteral("/JPData?action=logininfo&fun=jsonp");

QString stamps(qint64 now)
{
    return QStringLiteral("&fun=jsonp") + QString::number(now - 9) + QStringLiteral("&_=") +
           QString::number(now);
}

QString loginUrlEncoded(const QString &encodedAccount, const QString &encodedPassword, qint64 now)
{
    return loginPrefix() + QStringLiteral("&name=") + encodedAccount + QStringLiteral("&pwd=") +
           encodedPassword + stamps(now);
}

} // namespace

qint64 nowSeconds()
{
    return ClientClock::nowSecs();
}

QString loginPrefix()
{
    return HostRoles::url(HostRole::YygPassport, kLoginPath);
}

QString loginUrl(const QString &account, const QString &password, qint64 now)
{
    return loginUrlEncoded(Http::encodeTyped(account), Http::encodeTyped(password), now);
}

QString loginUrlForLog(const QString &account, qint64 now)
{
    return loginUrlEncoded(Http::encodeTyped(account), LogMask::kMasked, now);
}

QNetworkRequest loginRequest(const QString &account, const QString &password, qint64 now)
{
    return Http::yygRequest(
        loginUrl(account, password, now),
        HostRoles::url(HostRole::YygPassport, QStringLiteral("/login.html?forward=rego")),
        HostRole::YygPassport);
}

QString loginStateText(const QString &body)
{
    return Reply::scrapeExact(body, QStringLiteral(".*state.*:(.*)\\}"));
}

LoginAnswer readLogin(const QByteArray &body)
{
    LoginAnswer answer;
    answer.payload = Reply::jsonpPayload(Reply::text(body));
    const QJsonObject object = Reply::parseObject(answer.payload.toUtf8(), &answer.parsed);
    if (!answer.parsed)
        return answer; // the login-info request decides
    answer.state = Reply::integer(object, QStringLiteral("state"));
    answer.num = Reply::integer(object, QStringLiteral("num"));
    if (answer.state == 0)
        answer.outcome = LoginOutcome::AskLoginInfo;
    else if (answer.state == 1)
        answer.outcome = (answer.num == -1 || answer.num == -2) ? LoginOutcome::WrongPassword
                                                                : LoginOutcome::Refused;
    else
        answer.outcome = LoginOutcome::Silent;
    return answer;
}

QString loginInfoPrefix()
{
    return HostRoles::url(HostRole::YygApi, kLoginInfoPath);
}

QString loginInfoUrl(qint64 now)
{
    return HostRoles::url(HostRole::YygApi, QStringLiteral("/JPData?action=logininfo")) +
           stamps(now);
}

QNetworkRequest loginInfoRequest(qint64 now)
{
    return Http::yygRequest(
        loginInfoUrl(now), HostRoles::url(HostRole::YygWeb, QStringLiteral("/")), HostRole::YygApi);
}

LoginInfo readLoginInfo(const QByteArray &body)
{
    LoginInfo info;
    const QJsonObject object = Reply::parseJsonp(body, &info.parsed);
    if (!info.parsed)
        return info;
    info.username = Reply::string(object, QStringLiteral("username"));
    info.userId = Reply::integer(object, QStringLiteral("userID"));
    info.userPhoto = Reply::string(object, QStringLiteral("userPhoto"));
    info.userWeb = Reply::string(object, QStringLiteral("userWeb"));
    return info;
}

PayloadCheck checkLoginInfo(const QByteArray &body)
{
    PayloadCheck check;
    check.payload = Reply::jsonpPayload(Reply::text(body));
    QJsonParseError error;
    QJsonDocument::fromJson(check.payload.toUtf8(), &error);
    check.parserError = error.errorString();
    return check;
}

QString avatarUrl(const QString &userPhoto)
{
    return HostRoles::url(HostRole::YygFaceImage, QStringLiteral("/UserFace/160/")) + userPhoto;
}

} // namespace YygLogin

namespace {

using Kind = LoginStep::Kind;

// What the add dialog shows when the platform refuses the account or its answer is unreadable.
const QString kAddDialogFailed = QStringLiteral("登录小号失败，请登录云购官网查看");

// The login-info request that follows a login the passport let on: on the store again.
LoginStep loginInfoStep()
{
    LoginStep step;
    step.kind = Kind::Next;
    step.next.request = YygLogin::loginInfoRequest(YygLogin::nowSeconds());
    step.next.forLog = step.next.request.url().toString();
    step.nextOnStore = true;
    return step;
}

} // namespace

SignInRoutes YygLoginSource::routes() const
{
    SignInRoutes routes;
    routes.afterAvatar = {{HostRole::YygPassport, YygLogin::kLoginPath, SignInStep::First},
                          {HostRole::YygApi, YygLogin::kLoginInfoPath, SignInStep::Profile}};
    return routes;
}

PlatformLogin::LoginStart YygLoginSource::start(const QString &account, const QString &password,
                                                qint64 (*)()) const
{
    PlatformLogin::LoginStart start;
    const qint64 now = YygLogin::nowSeconds();
    start.forLog = YygLogin::loginUrlForLog(account, now);
    start.request = YygLogin::loginRequest(account, password, now);
    return start;
}

LoginStep YygLoginSource::readFirst(Reader reader, const LoginReply &reply,
                                    const NetworkCookie *store) const
{
    return reader == Reader::AddDialog ? readAddDialogLogin(reply, store)
                                       : readListItemLogin(reply, store);
}

LoginStep YygLoginSource::readListItemLogin(const LoginReply &reply, const NetworkCookie *store)
{
    qDebug().noquote() << "error:" << reply.errorString << " errorid:" << reply.error;
    const QString state = YygLogin::loginStateText(Reply::text(reply.body));
    qDebug().noquote() << state;
    if (PlatformLogin::decimalOrZero(state) != 0) {
        LoginStep step;
        step.kind = Kind::Silent;
        return step;
    }
    protectCookieValues(store);
    return loginInfoStep();
}

LoginStep YygLoginSource::readAddDialogLogin(const LoginReply &reply, const NetworkCookie *store)
{
    protectCookieValues(store);
    const YygLogin::LoginAnswer answer = YygLogin::readLogin(reply.body);
    qDebug().noquote() << answer.payload;
    LoginStep step;
    switch (answer.outcome) {
    case YygLogin::LoginOutcome::AskLoginInfo:
        step = loginInfoStep();
        // The dialog takes input again once the login info is asked for.
        step.settled = true;
        break;
    case YygLogin::LoginOutcome::WrongPassword:
        step.kind = Kind::Refused;
        step.hint = QStringLiteral("用户名或密码错误");
        break;
    case YygLogin::LoginOutcome::Refused:
        step.kind = Kind::Refused;
        step.hint = kAddDialogFailed;
        break;
    case YygLogin::LoginOutcome::Silent:
        step.kind = Kind::Silent;
        break;
    }
    return step;
}

LoginStep YygLoginSource::readProfile(Reader reader, const LoginReply &reply,
                                      const QString &account) const
{
    if (reader == Reader::AddDialog) {
        const YygLogin::PayloadCheck check = YygLogin::checkLoginInfo(reply.body);
        qDebug().noquote() << QStringLiteral("userinfo:") + check.payload;
        qDebug().noquote() << check.parserError;
    } else {
        qDebug().noquote() << Reply::forLog(reply.body);
    }
    const YygLogin::LoginInfo info = YygLogin::readLoginInfo(reply.body);
    LoginStep step;
    if (!info.parsed) {
        // An answer cut short says nothing of the credentials.
        step.kind = Kind::Unreadable;
        step.hint = reader == Reader::AddDialog ? kAddDialogFailed : QString();
        return step;
    }
    step.profile = LoginProfile{info.username,  YygLogin::avatarUrl(info.userPhoto),
                                info.userId,    PlatformLogin::decimalOrZero(info.userWeb),
                                info.userPhoto, QString::number(info.userId),
                                info.userWeb};
    step.kind = Kind::SignedIn;
    step.detail = account;
    step.settled = reader == Reader::AddDialog;
    return step;
}
