#pragma once

#include "world/platform_ops.h"
#include "world/platform_sessions.h"

#include <httplib.h>

#include <QJsonObject>

#include <optional>
#include <string>

namespace sim {

struct SimContext;

constexpr const char *yygSessionCookie = "ASP.NET_SessionId";
constexpr const char *yygAuthCookie = "_yygAuth";

struct YygUser
{
    PlatformSession session;
    PlatformAccount account;
};

// Yyg sessions; the session cookie is host-only, so every Yyg role of this Mirasim (one
// host, many ports) receives it, as the platform's parent-domain cookie reaches its hosts.
class YygState
{
public:
    explicit YygState(SimContext &ctx);

    SimContext &ctx;
    PlatformSessions sessions;

    std::optional<YygUser> user(const httplib::Request &req);
    std::string loginPageUrl() const;
    std::string faceUrl(const PlatformAccount &a) const;
};

// The JSONP callback named by "fun" (or "callback"); false (and a 400 reply) when it is
// missing or not a plain name.
bool yygCallback(const httplib::Request &req, httplib::Response &res, std::string &callback);

} // namespace sim
