// VendorWeb: the QQ and WeChat sign-in (a start URL, a page where the user presses
// "授权登录", a check URL the client polls) and the notice pages.
#include "core/context.h"
#include "core/http_util.h"
#include "core/log.h"
#include "signin/session.h"
#include "signin/vendor_sites.h"

#include <QJsonDocument>

namespace sim {

namespace {

// Carries a sign-in through rows of oauth_sessions. startOauth() creates a row and returns two
// URLs holding its sid; the authorize page shows a form whose POST moves the row from Waiting to
// Authorised, and the check URL then issues a token and moves it to Delivered. Each of these
// queries also requires the row to be younger than the lifetime below. The same server shows
// notices from the database, using page() for the HTML.
constexpr int64_t oauthLifetimeMs = 5 * 60 * 1000;

// These values are stored in oauth_sessions.state, and the SQL below writes them as plain 0, 1 and
// 2, so a change here must be made there too.
enum OauthState
{
    Waiting = 0,
    Authorised = 1,
    Delivered = 2
};

// Escapes the title but inserts the body as it stands, because the body carries markup. Callers
// must escape any outside text they put into it.
std::string page(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
           htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;background:#f4f4f4;color:#324c5f}"
           ".box{width:420px;margin:80px auto;background:#fff;padding:32px;border-radius:6px;"
           "text-align:center}button{background:#e8561d;color:#fff;border:0;padding:12px 48px;"
           "font-size:16px;border-radius:4px;cursor:pointer}</style></head><body><div "
           "class=\"box\">" +
           body + "</div></body></html>\n";
}

// Accepts exactly what randomHex(16) produces for startOauth(): 32 lowercase hex digits. The
// authorize page relies on this check, since it writes the sid into a form field without escaping.
bool isSid(const std::string &sid)
{
    if (sid.size() != 32)
        return false;
    for (char c : sid)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void startOauth(SimContext &ctx, const char *kind, httplib::Response &res)
{
    const std::string sid = randomHex(16);
    ctx.store->locked([&](Db &db) {
        // Old sessions are removed whenever a new one starts, so the table needs no separate
        // cleanup. Sessions that expire in between stay in the table, which is why the later
        // queries test created_ms as well.
        db.run("DELETE FROM oauth_sessions WHERE created_ms < ?",
               SimClock::wallMs() - oauthLifetimeMs);
        // State is not set here and comes from the table's default; the authorize queries look for
        // 0.
        db.run("INSERT INTO oauth_sessions(sid, kind, created_ms) VALUES(?, ?, ?)", sid,
               std::string(kind), SimClock::wallMs());
    });
    const std::string web = ctx.base(Listener::VendorWeb);
    replyJson(res, QJsonObject{{"status", 1},
                               {"loginurl", qs(web + "/oauth/authorize.php?sid=" + sid)},
                               {"checkurl", qs(web + "/oauth/check.php?sid=" + sid)}});
}

} // namespace

void installVendorWeb(SimContext &ctx)
{
    httplib::Server &server = ctx.listeners->server(Listener::VendorWeb);

    server.Get("/", [](const httplib::Request &, httplib::Response &res) {
        replyText(
            res,
            page("夺宝助手", "<h2>夺宝助手</h2><p>一元夺宝、一元云购的走势分析与卡位助手。</p>"),
            "text/html; charset=utf-8");
    });
    server.Get("/oauth/wechat/qrcode.php",
               [&ctx](const httplib::Request &, httplib::Response &res) {
                   startOauth(ctx, "wechat", res);
               });
    server.Get(
        "/oauth/qq/getloginurl.php",
        [&ctx](const httplib::Request &, httplib::Response &res) { startOauth(ctx, "qq", res); });

    // Only shows the form and changes nothing, so opening the link does not authorise the session;
    // that takes the POST.
    server.Get("/oauth/authorize.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string sid = requestFields(req).value("sid");
        // An empty kind stands for unknown, expired or already authorised, and all three lead to
        // the same 404 page.
        const std::string kind = ctx.store->locked([&](Db &db) {
            Stmt s = db.prepare("SELECT kind FROM oauth_sessions WHERE sid = ? AND state = 0 AND "
                                "created_ms >= ?");
            s.bindAll(sid, SimClock::wallMs() - oauthLifetimeMs);
            return s.step() ? s.text(0) : std::string();
        });
        if (!isSid(sid) || kind.empty()) {
            replyText(res,
                      page("授权失败", "<h3>授权链接已失效，请回到夺宝助手重新发起登录。</h3>"),
                      "text/html; charset=utf-8", 404);
            return;
        }
        const std::string who = kind == "qq" ? "QQ" : "微信";
        replyText(res,
                  page(who + "授权登录",
                       "<h3>使用" + who +
                           "账号登录 夺宝助手</h3><p>夺宝助手将获得你的昵称。</p>"
                           "<form method=\"post\" action=\"/oauth/authorize.php\"><input "
                           "type=\"hidden\" name=\"sid\" value=\"" +
                           sid + "\"><button type=\"submit\">授权登录</button></form>"),
                  "text/html; charset=utf-8");
    });

    server.Post("/oauth/authorize.php", [&ctx](const httplib::Request &req,
                                               httplib::Response &res) {
        const std::string sid = requestFields(req).value("sid");
        // The format test comes first, so a malformed sid does not reach the database.
        const bool ok = isSid(sid) && ctx.store->locked([&](Db &db) {
            // The simulated QQ / WeChat identity is bound to the demo vendor user.
            const int64_t user =
                db.scalar(0, "SELECT id FROM vendor_users WHERE oauth_bound = 1 ORDER BY id");
            // With no bound demo user the sign-in cannot finish, and the browser gets the same
            // failure page as for an expired link.
            if (user == 0)
                return false;
            db.run("UPDATE oauth_sessions SET state = 1, user_id = ? WHERE sid = ? AND state = 0 "
                   "AND created_ms >= ?",
                   user, sid, SimClock::wallMs() - oauthLifetimeMs);
            // The update matches only a fresh session still in state 0. Pressing the button twice
            // therefore changes no row the second time and shows the failure page.
            return db.changes() > 0;
        });
        if (!ok) {
            replyText(res,
                      page("授权失败", "<h3>授权链接已失效，请回到夺宝助手重新发起登录。</h3>"),
                      "text/html; charset=utf-8", 404);
            return;
        }
        replyText(res, page("授权成功", "<h3>授权成功</h3><p>请返回夺宝助手，稍候将自动登录。</p>"),
                  "text/html; charset=utf-8");
    });

    server.Get("/oauth/check.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string sid = requestFields(req).value("sid");
        // Status 3 is the starting answer, and it stands for each early return that does not
        // replace it: unknown or expired sid, token already delivered, or missing user. Status 1
        // means still waiting and status 2 carries the token.
        QJsonObject reply{{"status", 3}, {"info", QStringLiteral("登录已失效，请重新扫码")}};
        std::string kind;
        ctx.store->locked([&](Db &db) {
            // Reading the state, issuing the token and marking the session as delivered belong to
            // one transaction, so a token row is not committed without the change to state 2. The
            // early returns leave without a commit, having written nothing.
            Transaction tx(db);
            Stmt s = db.prepare("SELECT kind, state, user_id FROM oauth_sessions WHERE sid = ? "
                                "AND created_ms >= ?");
            s.bindAll(sid, SimClock::wallMs() - oauthLifetimeMs);
            if (!s.step())
                return;
            // Set before the state is examined, so that waiting and already delivered QQ sessions
            // also get the bracketed form. An unknown sid leaves it empty and gets the plain
            // object.
            kind = s.text(0);
            const int state = int(s.i64(1));
            const int64_t user = s.i64(2);
            if (state == Waiting) {
                reply = QJsonObject{{"status", 1}, {"info", QStringLiteral("等待授权")}};
                return;
            }
            if (state != Authorised)
                return;
            Stmt u = db.prepare("SELECT nickname, qq FROM vendor_users WHERE id = ?");
            u.bind(1, user);
            if (!u.step())
                return;
            // This object travels as a string inside tokenjson, so the client has to parse JSON
            // twice. Its own status 0 is separate from the outer status 2.
            const QJsonObject token{{"status", 0},
                                    {"token", qs(issueToken(db, user))},
                                    {"nickname", qs(u.text(0))},
                                    {"qq", qs(u.text(1))}};
            // The token is handed out once.
            db.run("UPDATE oauth_sessions SET state = 2 WHERE sid = ?", sid);
            tx.commit();
            reply = QJsonObject{{"status", 2},
                                {"tokenjson", QString::fromUtf8(QJsonDocument(token).toJson(
                                                  QJsonDocument::Compact))}};
        });
        // The QQ check answers inside square brackets, as that service always did.
        if (kind == "qq") {
            const QByteArray body = "[" + QJsonDocument(reply).toJson(QJsonDocument::Compact) + "]";
            res.set_content(body.constData(), size_t(body.size()),
                            "application/json; charset=utf-8");
            return;
        }
        replyJson(res, reply);
    });

    // The pattern admits one to nine digits, so the id is at most 999999999 and stays within the
    // range given to parseInt; other paths do not reach this handler.
    server.Get(R"(/notice/(\d{1,9})\.html)", [&ctx](const httplib::Request &req,
                                                    httplib::Response &res) {
        long long id = 0;
        parseInt(req.matches[1].str(), id, 0, 999999999);
        std::string title, body;
        const bool found = ctx.store->locked([&](Db &db) {
            Stmt s = db.prepare("SELECT title, body FROM notices WHERE id = ?");
            s.bind(1, int64_t(id));
            if (!s.step())
                return false;
            title = s.text(0);
            body = s.text(1);
            return true;
        });
        if (!found) {
            res.status = 404;
            return;
        }
        // The title is escaped here for the heading, although page() escapes it too, because
        // page() does so only for the title element.
        replyText(res,
                  page(title, "<h2>" + htmlEscape(title) + "</h2><p>" + htmlEscape(body) + "</p>"),
                  "text/html; charset=utf-8");
    });
}

} // namespace sim
