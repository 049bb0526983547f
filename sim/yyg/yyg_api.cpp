// Yyg interfaces and pages besides sign-in and payment: login info, the period watch of
// the WeChat site, member-centre lists, the member page, user home pages and avatars.
#include "core/context.h"
#include "core/http_util.h"
#include "world/platform_pictures.h"
#include "world/platform_web.h"
#include "yyg/yyg_pages.h"
#include "yyg/yyg_state.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sim {

// Binds GET routes on several Yyg listeners and answers them from the store and the world as
// JSONP, plain JSON, HTML or PNG. JPData requests go through an action table to a handler; the two
// member record lists then share one path that checks callback, sign-in and arguments before it
// fetches rows and shapes the reply. Page handlers build their HTML here and hand it to a common
// renderer. The registered closures hold the YygState by reference, so it must outlive the
// listeners.
void installYygApi(YygState &state);

namespace {

// 64-bit because multiples leave the int range: 30 * dayMs is 2,592,000,000.
constexpr int64_t dayMs = 24LL * 3600 * 1000;
// Most rows one list request can get; windowArgs shortens a longer window instead of refusing it.
constexpr int maxWindow = 100;

// Shared by the JSONP handlers; memberPage redirects to the login page instead.
QJsonObject notSignedIn()
{
    return {{"code", 10}, {"msg", QStringLiteral("您还未登录")}};
}

// The JPData interfaces answer only the actions their host offers.
using Action = void (*)(YygState &, const httplib::Request &, httplib::Response &);

// The action table is captured by value because the parameter is gone once registration returns.
// The server runs the first route that matches, so a listener needs all its actions in one call: a
// second "/JPData" route on it would never be reached.
void serveJpData(YygState &state, Listener id, std::vector<std::pair<std::string, Action>> actions)
{
    state.ctx.listeners->server(id).Get(
        "/JPData", [&state, actions](const httplib::Request &req, httplib::Response &res) {
            const std::string action = requestFields(req).value("action");
            // Names are compared exactly, case included; the first match handles the request, and
            // anything else falls through to the 404.
            for (const auto &entry : actions)
                if (entry.first == action) {
                    entry.second(state, req, res);
                    return;
                }
            replyText(res, "unknown action", "text/plain; charset=utf-8", 404);
        });
}

void loginInfo(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    std::string callback;
    // On false the handler writes nothing more, so whatever reply is due must come from the
    // helper.
    if (!yygCallback(req, res, callback))
        return;
    const auto user = state.user(req);
    if (!user) {
        replyJsonp(res, callback, notSignedIn());
        return;
    }
    const PlatformAccount &a = user->account;
    char money[32];
    // Integer division and remainder keep cents exact, with no floating-point rounding: 12345
    // becomes "123.45" and 5 becomes "0.05". The casts make the arguments match %lld on platforms
    // where int64_t is another type.
    std::snprintf(money, sizeof money, "%lld.%02lld", (long long)(a.balanceCents / 100),
                  (long long)(a.balanceCents % 100));
    // A double holds integers exactly up to 2^53, which bounds the uid and points sent as numbers;
    // userWeb goes out as a string.
    replyJsonp(res, callback,
               QJsonObject{{"code", 0},
                           {"username", qs(a.nickname)},
                           {"userID", double(a.uid)},
                           {"userPhoto", qs(a.avatar)},
                           {"userWeb", QString::number(a.userweb)},
                           {"userMoney", QString::fromLatin1(money)},
                           {"userPoints", double(a.points)}});
}

// The current period and the one before, as the WeChat site's goods page polls them.
void watch(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    long long gid = 0;
    const FormFields f = requestFields(req);
    // A goodsID that does not parse ends as an empty optional, so it gets the same reply as
    // unknown goods.
    const auto goods =
        parseInt(f.value("goodsID"), gid, 1, 1LL << 40) ? ctx.world->goods(gid) : std::nullopt;
    QJsonObject reply;
    // Ids of both platforms come from the same lookup, so goods of the other platform must be
    // turned away here. Past this test goods is set, which the item lambda relies on.
    if (!goods || goods->platform != Yyg) {
        reply = QJsonObject{{"code", -1}, {"msg", QStringLiteral("商品不存在")}};
    } else {
        QJsonArray items;
        const auto current = ctx.world->currentPeriod(gid);
        // codeState is passed in because the site counts from 1: 1 on sale, 2 being drawn, 3
        // drawn. recordJson uses the same numbers.
        auto item = [&](const PeriodInfo &p, int codeState) {
            return QJsonObject{
                {"codeID", double(p.codeId)},    {"codePeriod", QString::number(p.period)},
                {"codeQuantity", p.total},       {"codeSales", p.sold},
                {"codeState", codeState},        {"goodsID", double(gid)},
                {"goodsSName", qs(goods->name)}, {"codePrice", goods->price}};
        };
        // Either period may be absent, so the list has zero to two entries, the one on sale first,
        // and totalCount follows the list's real size.
        if (current)
            items.append(item(*current, 1));
        const auto closed = lastClosedPeriod(*ctx.store, gid, nullptr);
        if (closed)
            items.append(item(*closed, closed->state == Drawn ? 3 : 2));
        reply = QJsonObject{{"code", 0}, {"totalCount", items.size()}, {"listItems", items}};
    }
    // The site's script strips the last two characters of this reply and closes the object
    // again, so the reply ends with a character after its closing brace.
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    // With the semicolon, the two characters cut off are the closing brace and the semicolon.
    // Without it the script would also cut the bracket that ends listItems, and the object it
    // closes again would not parse.
    res.set_content(std::string(json.constData(), size_t(json.size())) + ";",
                    "application/x-javascript; charset=utf-8");
}

// Turns the 1-based, inclusive FIdx and EIdx into offset and limit: 11 to 20 gives offset 10 and
// limit 10, while 1 to 500 gives offset 0 and limit 100. On false the outputs are untouched, so
// callers must not use them.
bool windowArgs(const FormFields &f, int &offset, int &limit)
{
    long long first = 0, last = 0;
    // The upper bounds keep the later casts to int in range.
    if (!parseInt(f.value("FIdx"), first, 1, 1000000) ||
        !parseInt(f.value("EIdx"), last, 1, 1000000) || last < first)
        return false;
    offset = int(first - 1);
    limit = int(std::min<long long>(last - first + 1, maxWindow));
    return true;
}

// The time window of a member list: "1m" the last month, "c" from beginTime to endTime.
bool regionArgs(YygState &state, const FormFields &f, int64_t &from, int64_t &to)
{
    const int64_t now = state.ctx.clock->nowMs();
    const std::string region = f.value("region", "1m");
    to = now;
    // An empty region counts like a missing one. The month is a rolling 30 days back from now, not
    // a calendar month.
    if (region == "1m" || region.empty()) {
        from = now - 30 * dayMs;
    } else if (region == "c") {
        // Whole days, both ends included; an empty end means up to now.
        from = f.value("beginTime").empty() ? 0 : chinaDayStartMs(f.value("beginTime"));
        // With no endTime, the odd-looking value cancels against the day added below: now - dayMs
        // + 1 + dayMs - 1 is now. A given date becomes its last millisecond, its start plus
        // 86,399,999.
        const int64_t end =
            f.value("endTime").empty() ? now - dayMs + 1 : chinaDayStartMs(f.value("endTime"));
        // Negative day starts are refused before the day is added; afterwards a value such as -1
        // would have turned positive and passed as a time.
        if (from < 0 || end < 0)
            return false;
        // A range that ends before it begins shrinks to the single instant from, so to is never
        // below it.
        to = std::max(end + dayMs - 1, from);
    } else {
        // Other region values are no error: they select everything up to now.
        from = 0;
    }
    return true;
}

// Numbers go out as strings here, unlike in watch. Lucky code, draw time and winner stay empty
// until the period is drawn, so a period still waiting for its draw reveals no result.
QJsonObject recordJson(const PeriodRecord &r)
{
    const bool drawn = r.state == Drawn;
    return QJsonObject{{"codeID", QString::number(r.codeId)},
                       {"codePeriod", QString::number(r.period)},
                       {"goodsID", QString::number(r.goodsId)},
                       {"goodsName", qs(r.goodsName)},
                       {"codePrice", QString::number(r.price)},
                       {"codeQuantity", QString::number(r.total)},
                       {"buyNum", QString::number(r.count)},
                       {"codeState", QString::number(r.state == OnSale ? 1
                                                     : drawn           ? 3
                                                                       : 2)},
                       {"codeRNO", drawn ? QString::number(r.luckyCode) : QString()},
                       {"codeRTime", drawn ? qs(chinaTime(r.drawAtMs)) : QString()},
                       {"userName", drawn ? qs(r.winnerName) : QString()}};
}

// The member centre's record lists share their front: a signed-in user, a page
// window and a region of time; only the records and the reply's shape differ.
template <typename Fetch, typename Shape>
void pagedRecords(YygState &state, const httplib::Request &req, httplib::Response &res, Fetch fetch,
                  Shape shape)
{
    // The callback comes first because even the refusals below are wrapped in it.
    std::string callback;
    if (!yygCallback(req, res, callback))
        return;
    const auto user = state.user(req);
    if (!user) {
        replyJsonp(res, callback, notSignedIn());
        return;
    }
    const FormFields f = requestFields(req);
    int offset = 0, limit = 0;
    int64_t from = 0, to = 0;
    // Short-circuiting means the region is read only after the window is accepted; either failure
    // gives the same parameter error.
    if (!windowArgs(f, offset, limit) || !regionArgs(state, f, from, to)) {
        replyJsonp(res, callback, QJsonObject{{"code", -1}, {"msg", QStringLiteral("参数错误")}});
        return;
    }
    // Filled by fetch through the pointer and kept apart from the size of items, which the window
    // limits to 100 rows. It has to be read after the loop's fetch has run.
    int total = 0;
    QJsonArray items;
    // The rows are selected by the signed-in account's row; no request field names another member.
    for (const PeriodRecord &r :
         fetch(*state.ctx.store, user->account.row, from, to, offset, limit, &total))
        items.append(recordJson(r));
    replyJsonp(res, callback, shape(items, total));
}

// Unlike winList, it nests the list inside "str" and signals an empty page with code 1.
void buyMessages(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    pagedRecords(state, req, res, purchaseRecords, [](const QJsonArray &items, int total) {
        if (items.isEmpty()) // past the end there is no list at all
            return QJsonObject{{"code", 1}, {"totalCount", total}};
        return QJsonObject{{"code", 0},
                           {"str", QJsonObject{{"totalCount", total}, {"listItems", items}}}};
    });
}

// An empty page is still code 0 here, with an empty listItems.
void winList(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    pagedRecords(state, req, res, winRecords, [](const QJsonArray &items, int total) {
        return QJsonObject{{"code", 0}, {"totalCount", total}, {"listItems", items}};
    });
}

// Same split as the money text in loginInfo: 150 cents gives "1.50".
std::string yuan(int64_t cents)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%02lld", (long long)(cents / 100),
                  (long long)(cents % 100));
    return text;
}

void memberPage(YygState &state, const httplib::Request &req, httplib::Response &res, bool mobile)
{
    const auto user = state.user(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl());
        return;
    }
    const PlatformAccount &a = user->account;
    // Nickname and account are text and pass through htmlEscape before entering the markup. The
    // experience figure is not stored but derived from the uid, so it stays the same for an
    // account and has four digits: uid 12345 gives 3345 + 1000 = 4345.
    const std::string content =
        "<div class=\"member-info clrfix\"><img class=\"head-img\" src=\"" + state.faceUrl(a) +
        "\" alt=\"\"><div class=\"info\"><h3>" + htmlEscape(a.nickname) +
        " <span class=\"gray9\">(" + htmlEscape(a.account) +
        ")</span></h3><ul class=\"clrfix\">"
        "\n<li>余额 <span class=\"orange\">￥" +
        yuan(a.balanceCents) + "</span></li>\n<li>可用福分 <span class=\"orange\">" +
        std::to_string(a.points) + "</span></li>\n<li>经验值 <span class=\"gray9\">" +
        std::to_string(a.uid % 9000 + 1000) +
        "</span></li>\n</ul></div></div>\n<ul class=\"member-menu\"><li><a href=\"/member/"
        "orderlist.do\">获得的商品</a></li><li><a href=\"/mycart/index.do\">购物车</a></li><li>"
        "<a href=\"/member/recharge.do\">账户充值</a></li></ul>";
    replyHtml(res, renderYygPage(state.ctx, "我的云购 - 一元云购", content, mobile));
}

void userHome(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    long long web = 0;
    // The route admits at most 15 digits, which stays below the 2^50 limit.
    const auto owner = parseInt(req.matches[1].str(), web, 1, 1LL << 50)
                           ? accountByUserweb(*ctx.store, Yyg, web)
                           : std::nullopt;
    if (!owner) {
        replyHtml(res,
                  renderYygPage(ctx, "页面不存在 - 一元云购",
                                "<div class=\"g-box\">您访问的页面不存在。</div>", false),
                  404);
        return;
    }
    std::string wins;
    // Shows at most 20 wins without paging, hence the null total. No state is checked before the
    // lucky code is printed, so this depends on winRecords returning drawn periods only.
    for (const PeriodRecord &r :
         winRecords(*ctx.store, owner->row, 0, ctx.clock->nowMs(), 0, 20, nullptr))
        wins += "<tr><td>" + htmlEscape(r.goodsName) + "</td><td>第" + std::to_string(r.period) +
                "云</td><td>" + std::to_string(r.luckyCode) + "</td><td>" + chinaTime(r.drawAtMs) +
                "</td></tr>";
    // This page needs no sign-in, so it carries the nickname and home page number but not the
    // account name or balance that memberPage shows.
    const std::string content =
        "<div class=\"g-box\"><div class=\"member-info clrfix\"><img class=\"head-img\" src=\"" +
        state.faceUrl(*owner) + "\" alt=\"\"><div class=\"info\"><h3>" +
        htmlEscape(owner->nickname) + "</h3><p class=\"gray9\">云购主页 " +
        std::to_string(owner->userweb) +
        "</p></div></div><table class=\"list-tab\" "
        "width=\"100%\"><tr><th>获得的商品</th><th>期号</th><th>幸运云购码</th><th>揭晓时间</th>"
        "</tr>" +
        (wins.empty() ? "<tr><td colspan=\"4\">暂无获得的商品</td></tr>" : wins) + "</table></div>";
    replyHtml(res, renderYygPage(ctx, owner->nickname + "的云购主页 - 一元云购", content, false));
}

void face(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    const std::string file = req.matches[2].str();
    long long size = 160;
    // The result is not checked, so an unusable size does not refuse the picture. The route itself
    // lets through 0 to 999.
    parseInt(req.matches[1].str(), size, 16, 400);
    // Only file names that belong to an account get a picture; the file name and size are all
    // avatarPng receives.
    if (!accountByAvatar(*state.ctx.store, Yyg, file)) {
        replyText(res, "not found", "text/plain; charset=utf-8", 404);
        return;
    }
    // One day in seconds, set after the lookup so that the 404 reply does not carry it.
    res.set_header("Cache-Control", "max-age=86400");
    // The type is PNG even when the requested name ends in .jpg.
    res.set_content(avatarPng(file, int(size)), "image/png");
}

// Title and body are captured as bare pointers and read at each request, so they must be string
// literals or live as long as the server. The body is inserted as HTML without escaping.
void simplePage(YygState &state, Listener id, const char *path, const char *title, const char *body,
                bool mobile)
{
    state.ctx.listeners->server(id).Get(
        path, [&state, title, body, mobile](const httplib::Request &, httplib::Response &res) {
            replyHtml(res, renderYygPage(state.ctx, title,
                                         std::string("<div class=\"g-box\">") + body + "</div>",
                                         mobile));
        });
}

} // namespace

void installYygApi(YygState &state)
{
    SimContext &ctx = state.ctx;
    serveJpData(state, Listener::YygApi, {{"logininfo", loginInfo}});
    serveJpData(state, Listener::YygWeixin, {{"getBarcodeRaffListByGoodsID", watch}});
    serveJpData(state, Listener::YygMember, {{"getMemberCenterBuyMessage", buyMessages}});
    serveJpData(state, Listener::YygMobileWeb, {{"getMemberCenterUserWinList", winList}});

    ctx.listeners->server(Listener::YygMobileWeb)
        .Get("/member/", [&state](const httplib::Request &req, httplib::Response &res) {
            memberPage(state, req, res, true);
        });
    ctx.listeners->server(Listener::YygMember)
        .Get("/", [&state](const httplib::Request &req, httplib::Response &res) {
            memberPage(state, req, res, false);
        });
    // The trailing slash is optional but a number is required, so the bare "/" needs its own page
    // below.
    ctx.listeners->server(Listener::YygUserHome)
        .Get(R"(/(\d{1,15})/?)", [&state](const httplib::Request &req, httplib::Response &res) {
            userHome(state, req, res);
        });
    // Group 1 is the size and group 2 the whole file name with its extension, the order face reads
    // them in. The name cannot contain a slash.
    ctx.listeners->server(Listener::YygFaceImage)
        .Get(R"(/UserFace/(\d{1,3})/([0-9A-Za-z_]{1,40}\.(jpg|png)))",
             [&state](const httplib::Request &req, httplib::Response &res) {
                 face(state, req, res);
             });
    simplePage(state, Listener::YygWeb, "/", "一元云购 - 1元就能买iPhone",
               "<h2>一元云购，惊喜无限</h2><p>每件商品分成若干等份，1元即可云购1人次，满员后揭晓"
               "幸运云购码。</p>",
               false);
    // Static pages do not check sign-in. This one holds just a loading placeholder; the records
    // come from the JPData action on the same listener.
    simplePage(state, Listener::YygMember, "/UserBuyList.do", "云购记录 - 一元云购",
               "<h3>云购记录</h3><div id=\"buyList\">加载中……</div>", false);
    simplePage(state, Listener::YygMobileWeb, "/member/orderlist.do", "获得的商品",
               "<ul id=\"winList\"><li>加载中……</li></ul>", true);
    simplePage(state, Listener::YygMobileWeb, "/", "一元云购", "<p>一元云购手机版</p>", true);
    simplePage(state, Listener::YygWeixin, "/", "一元云购", "<p>一元云购微信版</p>", true);
    simplePage(state, Listener::YygUserHome, "/", "云购主页 - 一元云购",
               "<p>请从云购记录进入用户主页。</p>", false);
}

} // namespace sim
