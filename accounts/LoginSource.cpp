#include "accounts/LoginSource.h"

#include "accounts/NetworkCookie.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>

namespace {

using ReplyKind = ListItemProtocol::ReplyKind;
using Kind = LoginStep::Kind;

class NeteaseLoginSource : public LoginSource
{
public:
    PlatformLogin::LoginStart start(const QString &account, const QString &password,
                                    qint64 (*stamp)()) const override
    {
        PlatformLogin::LoginStart start;
        const qint64 t = stamp();
        start.forLog = PlatformLogin::neteaseLoginBodyForLog(account, t);
        start.request = PlatformLogin::neteaseLoginRequest();
        start.body = PlatformLogin::neteaseLoginBody(account, password, t);
        start.post = true;
        return start;
    }

    LoginStep read(ReplyKind kind, const LoginReply &reply, const QString &,
                   const NetworkCookie *store) const override
    {
        if (kind == ReplyKind::PassportLogin)
            return readPassport(reply, store);
        if (kind == ReplyKind::Profile)
            return readProfile(reply);
        return {};
    }

private:
    static LoginStep readPassport(const LoginReply &reply, const NetworkCookie *store)
    {
        const QString page = Reply::text(reply.body);
        const PlatformLogin::PassportTitle title = PlatformLogin::readPassportTitle(page);
        qDebug().noquote() << (title.matched ? QStringLiteral(" is match")
                                             : QStringLiteral("is not match ..."))
                           << title.title;
        protectCookieValues(store);
        for (const QNetworkCookie &cookie : store->getCookies())
            qDebug().noquote() << QString::fromUtf8(cookie.name());
        LoginStep step;
        if (title.title == PlatformLogin::kPassportSuccessTitle) {
            step.kind = Kind::Next;
            step.next.request = PlatformLogin::neteaseProfileRequest();
            return step;
        }
        step.kind = Kind::Refused;
        step.hint = PlatformLogin::listItemPassportHint(page);
        return step;
    }

    static LoginStep readProfile(const LoginReply &reply)
    {
        qDebug().noquote() << "redirect" << reply.redirect;
        const PlatformLogin::NeteaseProfile page =
            PlatformLogin::readNeteaseProfile(Reply::text(reply.body));
        LoginStep step;
        step.profile = LoginProfile{page.nickname, page.avatar,
                                    PlatformLogin::decimalOrZero(page.userId), std::nullopt};
        qDebug().noquote() << QStringLiteral("nickname=") + page.nickname +
                                  QStringLiteral(" image=") + page.avatar +
                                  QStringLiteral(" userid=") + page.userId;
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
};

class YygLoginSource : public LoginSource
{
public:
    PlatformLogin::LoginStart start(const QString &account, const QString &password,
                                    qint64 (*)()) const override
    {
        PlatformLogin::LoginStart start;
        const qint64 now = PlatformLogin::nowSeconds();
        start.forLog = PlatformLogin::yygLoginUrlForLog(account, now);
        start.request = PlatformLogin::yygLoginRequest(account, password, now);
        return start;
    }

    LoginStep read(ReplyKind kind, const LoginReply &reply, const QString &account,
                   const NetworkCookie *store) const override
    {
        if (kind == ReplyKind::YygLogin)
            return readLogin(reply, store);
        if (kind == ReplyKind::YygLoginInfo)
            return readLoginInfo(reply, account);
        return {};
    }

private:
    static LoginStep readLogin(const LoginReply &reply, const NetworkCookie *store)
    {
        qDebug().noquote() << "error:" << reply.errorString << " errorid:" << reply.error;
        const QString state = PlatformLogin::yygLoginStateText(Reply::text(reply.body));
        qDebug().noquote() << state;
        LoginStep step;
        if (PlatformLogin::decimalOrZero(state) != 0) {
            step.kind = Kind::Silent;
            return step;
        }
        protectCookieValues(store);
        step.kind = Kind::Next;
        step.next.request = PlatformLogin::yygLoginInfoRequest(PlatformLogin::nowSeconds());
        step.next.forLog = step.next.request.url().toString();
        step.nextOnStore = true;
        return step;
    }

    static LoginStep readLoginInfo(const LoginReply &reply, const QString &account)
    {
        qDebug().noquote() << Reply::forLog(reply.body);
        const PlatformLogin::YygLoginInfo info = PlatformLogin::readYygLoginInfo(reply.body);
        LoginStep step;
        if (!info.parsed) {
            // An answer cut short says nothing of the credentials.
            step.kind = Kind::Unreadable;
            return step;
        }
        step.profile = LoginProfile{info.username, PlatformLogin::yygAvatarUrl(info.userPhoto),
                                    info.userId, PlatformLogin::decimalOrZero(info.userWeb)};
        step.kind = Kind::SignedIn;
        step.detail = account;
        return step;
    }
};

} // namespace

std::unique_ptr<LoginSource> LoginSource::of(Platform platform)
{
    switch (platform) {
    case Platform::Netease:
        return std::make_unique<NeteaseLoginSource>();
    case Platform::Yyg:
        return std::make_unique<YygLoginSource>();
    }
    return nullptr;
}
