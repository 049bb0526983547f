// NetEase passport: the sign-in form post, and the picture-code challenge that one
// account must answer before its sign-in completes.
#include "core/context.h"
#include "core/crypto.h"
#include "core/http_util.h"
#include "core/log.h"
#include "core/rng.h"
#include "netease/netease_pages.h"
#include "netease/netease_state.h"
#include "world/platform_pictures.h"
#include "world/platform_web.h"

namespace sim {

void installNeteasePassport(NeteaseState &state);

namespace {

constexpr size_t maxField = 200;

std::string failurePage(SimContext &ctx, const std::string &hint, const std::string &username)
{
    return renderPassportPage(
        ctx, "网易通行证",
        "<h1>登录网易通行证</h1>\n<div class=\"info\" id=\"eHint\">" + htmlEscape(hint) +
            "</div>\n<form method=\"post\" action=\"/logins.jsp\">\n<input type=\"text\" "
            "name=\"username\" value=\"" +
            htmlEscape(username) +
            "\" placeholder=\"邮箱帐号或手机号\">\n<input type=\"password\" name=\"password\" "
            "placeholder=\"密码\">\n<input type=\"hidden\" name=\"product\" value=\"mail163\">\n"
            "<button type=\"submit\">登 录</button>\n</form>\n<p><a href=\"/webzj/findpwd.html\">"
            "忘记密码？</a> &nbsp; <a href=\"/webzj/reg.html\">注册新帐号</a></p>");
}

std::string successPage(SimContext &ctx, const std::string &next)
{
    const std::string target = htmlEscape(next);
    return renderPassportPage(
        ctx, "跳转提示",
        "<h1>登录成功</h1>\n<p>正在跳转，如果您的浏览器没有自动跳转，请<a id=\"jumpLink\" href=\"" +
            target +
            "\">点击这里</a>。</p>\n<meta http-equiv=\"refresh\" content=\"1;url=" + target +
            "\">\n<script type=\"text/javascript\">setTimeout(function(){location.replace("
            "document.getElementById('jumpLink').href);},800);</script>");
}

// The follow-up address of a sign-in: only pages of our own NetEase web hosts.
std::string safeNext(SimContext &ctx, const std::string &url)
{
    for (Listener id : {Listener::NeteaseWeb, Listener::NeteaseMobileWeb}) {
        const std::string base = ctx.base(id);
        // The base must end the authority: "http://127.0.0.1:61010@other.host/" is another host.
        if (url.compare(0, base.size(), base) == 0 &&
            (url.size() == base.size() || url[base.size()] == '/'))
            return url;
    }
    return ctx.base(Listener::NeteaseWeb) + "/";
}

void postLogin(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const std::string username = f.value("username");
    const std::string password = f.value("password");
    if (username.size() > maxField || password.size() > maxField || !isValidUtf8(username)) {
        replyHtml(res, failurePage(ctx, "帐号或密码格式不正确", std::string()));
        return;
    }
    if (username.empty()) {
        replyHtml(res, failurePage(ctx, "请输入帐号", username));
        return;
    }
    if (password.empty()) {
        replyHtml(res, failurePage(ctx, "请输入密码", username));
        return;
    }
    const auto account = accountByName(*ctx.store, NetEase, username);
    // The slow hash check runs outside the store lock.
    const bool ok = passwordMatches(account, password);
    if (!ok) {
        replyHtml(res, failurePage(ctx, "帐号或密码错误", username));
        return;
    }
    const PlatformSession session =
        state.sessions.open(NetEase, account->uid, account->needsChallenge);
    setCookie(res, neteaseSessionCookie, session.sid, true);
    setCookie(res, "S_INFO",
              std::to_string(SimClock::wallMs() / 1000) + "|0|3&80##|" +
                  std::to_string(account->uid));
    setCookie(res, "P_INFO",
              std::to_string(account->uid) + "|" + std::to_string(SimClock::wallMs() / 1000) +
                  "|0|mail163|00&99|");
    setCookie(res, neteaseTokenCookie, session.token);
    replyHtml(res, successPage(ctx, safeNext(ctx, f.value("url"))));
}

void getId(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    replyText(res, state.newChallenge(cookieValue(req, neteaseSessionCookie)),
              "text/plain; charset=utf-8");
}

void getImage(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto challenge = state.challenge(requestFields(req).value("id"));
    if (!challenge) {
        replyText(res, "invalid id", "text/plain; charset=utf-8", 404);
        return;
    }
    Rng rng(randomU64());
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(codePng(challenge->code, rng), "image/png");
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

void checkCode(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const std::string typed = f.value("filledVerifyID");
    const auto challenge = state.takeChallenge(f.value("sysVerifyID"));
    if (typed.empty() || !challenge) {
        replyText(res, "401", "text/plain; charset=utf-8");
        return;
    }
    if (upper(typed) != challenge->code) {
        replyText(res, "461", "text/plain; charset=utf-8");
        return;
    }
    std::string sid = challenge->sid;
    if (sid.empty())
        sid = cookieValue(req, neteaseSessionCookie);
    const auto session = state.sessions.find(NetEase, sid);
    if (!session) {
        replyText(res, "200\nnull", "text/plain; charset=utf-8");
        return;
    }
    state.sessions.releaseChallenge(NetEase, session->uid);
    logLine("NeteasePassport: picture code answered for uid " + std::to_string(session->uid));
    replyText(res,
              "200\n" + ctx.base(Listener::NeteasePassport) +
                  "/services/loginresult?ticket=" + randomHex(12),
              "text/plain; charset=utf-8");
}

} // namespace

void installNeteasePassport(NeteaseState &state)
{
    SimContext &ctx = state.ctx;
    httplib::Server &server = ctx.listeners->server(Listener::NeteasePassport);
    server.Post("/logins.jsp", [&state](const httplib::Request &req, httplib::Response &res) {
        postLogin(state, req, res);
    });
    server.Get("/logins.jsp", [&ctx](const httplib::Request &, httplib::Response &res) {
        replyHtml(res, failurePage(ctx, "请输入帐号和密码", std::string()));
    });
    server.Get("/webzj/login.html", [&ctx](const httplib::Request &, httplib::Response &res) {
        replyHtml(res,
                  renderPassportPage(
                      ctx, "网易通行证",
                      "<h1>登录网易通行证</h1>\n<form method=\"post\" action=\"/logins.jsp\">\n"
                      "<input type=\"text\" name=\"username\" placeholder=\"邮箱帐号或手机号\">\n"
                      "<input type=\"password\" name=\"password\" placeholder=\"密码\">\n"
                      "<input type=\"hidden\" name=\"product\" value=\"mail163\">\n"
                      "<button type=\"submit\">登 录</button>\n</form>"));
    });
    server.Get("/services/getid", [&state](const httplib::Request &req, httplib::Response &res) {
        getId(state, req, res);
    });
    server.Get("/services/getimg", [&state](const httplib::Request &req, httplib::Response &res) {
        getImage(state, req, res);
    });
    server.Get("/services/checkcode",
               [&state](const httplib::Request &req, httplib::Response &res) {
                   checkCode(state, req, res);
               });
    // Tests and demos read the code of a picture on the admin listener instead of the picture.
    ctx.listeners->server(Listener::Admin)
        .Get(state.ctx.adminRoute("/admin/netease/challenge"), [&state](const httplib::Request &req,
                                                                        httplib::Response &res) {
            const auto challenge = state.challenge(requestFields(req).value("id"));
            if (!challenge) {
                replyJson(res, QJsonObject{{"status", 1}, {"info", QStringLiteral("no such id")}},
                          404);
                return;
            }
            replyJson(res, QJsonObject{{"status", 0}, {"code", qs(challenge->code)}});
        });
    server.Get("/", [&ctx](const httplib::Request &, httplib::Response &res) {
        replyHtml(res, renderPassportPage(ctx, "网易通行证",
                                          "<h1>网易通行证</h1>\n<p><a href=\"/webzj/login.html\">"
                                          "登录</a></p>"));
    });
    server.Get("/services/loginresult", [&ctx](const httplib::Request &, httplib::Response &res) {
        replyHtml(res,
                  renderPassportPage(ctx, "验证成功",
                                     "<h1>验证成功</h1>\n<p>帐号已通过安全验证，请重新登录。</p>"));
    });
}

} // namespace sim
