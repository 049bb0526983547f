// Yyg passport: the JSONP sign-in the client calls, and the sign-in page itself.
#include "core/context.h"
#include "core/http_util.h"
#include "world/platform_web.h"
#include "yyg/yyg_pages.h"
#include "yyg/yyg_state.h"

namespace sim {

void installYygPassport(YygState &state);

namespace {

// Counted in bytes, not characters: a Chinese character usually takes three bytes in UTF-8, so
// about 66 of them fit.
constexpr size_t maxField = 200;

// state 0: signed in; state 1 with num -1 (no such user) or -2 (wrong password).
void userLogin(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    // On false yygCallback has already sent the 400 reply, so the handler must return without
    // writing another.
    std::string callback;
    if (!yygCallback(req, res, callback))
        return;
    const FormFields f = requestFields(req);
    const std::string name = f.value("name");
    const std::string pwd = f.value("pwd");
    // Unusable input is answered as an unknown user before the store is queried. An empty password
    // is not caught here and goes on to the comparison.
    if (name.empty() || name.size() > maxField || pwd.size() > maxField || !isValidUtf8(name)) {
        replyJsonp(res, callback, QJsonObject{{"state", 1}, {"num", -1}});
        return;
    }
    const auto account = accountByName(*state.ctx.store, Yyg, name);
    // Runs before the account is known to exist, so passwordMatches has to accept an empty
    // optional.
    const bool ok = passwordMatches(account, pwd);
    if (!account) {
        replyJsonp(res, callback, QJsonObject{{"state", 1}, {"num", -1}});
        return;
    }
    if (!ok) {
        replyJsonp(res, callback, QJsonObject{{"state", 1}, {"num", -2}});
        return;
    }
    // Both values must reach the browser: YygState::user finds the session by sid and then
    // requires the token to match.
    const PlatformSession session = state.sessions.open(Yyg, account->uid, false);
    setCookie(res, yygSessionCookie, session.sid, true);
    setCookie(res, yygAuthCookie, session.token, true);
    replyJsonp(res, callback, QJsonObject{{"state", 0}, {"num", 0}});
}

} // namespace

void installYygPassport(YygState &state)
{
    SimContext &ctx = state.ctx;
    httplib::Server &server = ctx.listeners->server(Listener::YygPassport);
    // The handler keeps a reference, so the state must outlive the server's use of it.
    server.Get("/JPData", [&state](const httplib::Request &req, httplib::Response &res) {
        const std::string action = requestFields(req).value("action");
        if (action == "userlogin") {
            userLogin(state, req, res);
            return;
        }
        replyText(res, "unknown action", "text/plain; charset=utf-8", 404);
    });
    // Captures the context object that ctx refers to, so it stays valid after this function
    // returns.
    server.Get("/login.html", [&ctx](const httplib::Request &, httplib::Response &res) {
        replyHtml(
            res,
            renderYygPage(ctx, "用户登录 - 一元云购",
                          "<div class=\"g-box\" style=\"width:420px;margin:40px auto\"><h3>用户登录"
                          "</h3><p><input type=\"text\" id=\"txtName\" placeholder=\"手机号/邮箱/"
                          "用户名\"></p><p><input type=\"password\" id=\"txtPwd\" placeholder=\""
                          "密码\"></p><p><a class=\"orange\" href=\"javascript:;\" id=\"btnLogin\">"
                          "登 录</a></p></div>",
                          false));
    });
}

} // namespace sim
