/*
 * Ties a request to its signed-in Yyg account through two cookies and the session table, and holds
 * the address and callback helpers that the handlers share.
 */
#include "yyg/yyg_state.h"

#include "core/context.h"
#include "core/http_util.h"
#include "world/platform_web.h"

namespace sim {

namespace {
// Two hours, 7,200,000 ms.
constexpr int64_t sessionIdleMs = 2LL * 3600 * 1000;
}

YygState::YygState(SimContext &context) : ctx(context), sessions(sessionIdleMs) {}

std::optional<YygUser> YygState::user(const httplib::Request &req)
{
    const auto session = sessions.find(Yyg, cookieValue(req, yygSessionCookie));
    // The session id alone is not enough; the second cookie must equal the session's token.
    if (!session || cookieValue(req, yygAuthCookie) != session->token)
        return std::nullopt;
    // The account is read afresh for each request, so balance and points are current.
    const auto account = accountByUid(*ctx.store, Yyg, session->uid);
    if (!account)
        return std::nullopt;
    return YygUser{*session, *account};
}

std::string YygState::loginPageUrl() const
{
    return ctx.base(Listener::YygPassport) + "/login.html?forward=rego";
}

std::string YygState::faceUrl(const PlatformAccount &a) const
{
    return ctx.base(Listener::YygFaceImage) + "/UserFace/160/" + a.avatar;
}

bool yygCallback(const httplib::Request &req, httplib::Response &res, std::string &callback)
{
    const FormFields f = requestFields(req);
    // fun wins over callback when both are sent.
    callback = f.value("fun", f.value("callback"));
    if (isCallbackName(callback))
        return true;
    replyText(res, "bad callback", "text/plain; charset=utf-8", 400);
    return false;
}

} // namespace sim
