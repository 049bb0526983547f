#include "accounts/LoginSource.h"

#include "accounts/login/NeteaseLoginSource.h"
#include "accounts/login/YygLoginSource.h"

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

LoginStep LoginSource::read(SignInStep step, const LoginReply &reply, const QString &account,
                            const NetworkCookie *store, Reader reader) const
{
    switch (step) {
    case SignInStep::First:
        return readFirst(reader, reply, store);
    case SignInStep::Profile:
        return readProfile(reader, reply, account);
    case SignInStep::Other:
        break;
    }
    return {};
}

SignInRoutes LoginSource::allRoutes()
{
    SignInRoutes all;
    for (Platform platform : allPlatforms()) {
        const SignInRoutes rows = of(platform)->routes();
        all.beforeAvatar += rows.beforeAvatar;
        all.afterAvatar += rows.afterAvatar;
    }
    return all;
}

std::optional<LoginSource::RoutedStep> LoginSource::routeAny(const QString &replyUrl)
{
    for (const bool beforeAvatar : {true, false}) {
        for (Platform platform : allPlatforms()) {
            const SignInRoutes rows = of(platform)->routes();
            const SignInStep step = Http::route(
                replyUrl, beforeAvatar ? rows.beforeAvatar : rows.afterAvatar, SignInStep::Other);
            if (step != SignInStep::Other)
                return RoutedStep{platform, step};
        }
    }
    return std::nullopt;
}
