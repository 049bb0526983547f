// NetEase main web: the user's profile, public home pages, goods detail pages, balance,
// red packets, purchase and win records, avatars.
#include "core/context.h"
#include "core/http_util.h"
#include "netease/netease_pages.h"
#include "netease/netease_state.h"
#include "world/platform_pictures.h"
#include "world/platform_web.h"

#include <QJsonArray>

namespace sim {

void installNeteaseWeb(NeteaseState &state);

namespace {

// A period stays on the detail page as "being drawn" this long after it sold out.
constexpr int64_t drawingPageMs = 5000;
constexpr int64_t dayMs = 24LL * 3600 * 1000;

QJsonObject notSignedIn()
{
    return QJsonObject{{"code", -100}, {"msg", QStringLiteral("登录已过期，请重新登录")}};
}

std::string avatarUrl(SimContext &ctx, const PlatformAccount &a)
{
    return ctx.base(Listener::NeteaseWeb) + "/avatar/" + a.avatar;
}

std::string userStats(SimContext &ctx, const PlatformAccount &a)
{
    int bought = 0, won = 0;
    purchaseRecords(*ctx.store, a.row, 0, ctx.clock->nowMs(), 0, 0, &bought);
    winRecords(*ctx.store, a.row, 0, ctx.clock->nowMs(), 0, 0, &won);
    return "<ul class=\"m-user-stat g-clearfix\"><li><strong>" + std::to_string(bought) +
           "</strong>夺宝记录</li><li><strong>" + std::to_string(won) +
           "</strong>幸运记录</li><li><strong>0</strong>晒单</li></ul>";
}

std::string winList(SimContext &ctx, const PlatformAccount &a)
{
    std::string html = "<div class=\"m-record\"><h3>幸运记录</h3><ul>";
    const auto wins = winRecords(*ctx.store, a.row, 0, ctx.clock->nowMs(), 0, 10, nullptr);
    for (const PeriodRecord &r : wins)
        html += "<li><a href=\"/detail/" + std::to_string(r.goodsId) + ".html\">" +
                htmlEscape(r.goodsName) + "</a> 第" + std::to_string(r.period) + "期 幸运号码：" +
                std::to_string(r.luckyCode) + "<span class=\"w-time\">" + chinaTime(r.drawAtMs) +
                "</span></li>";
    if (wins.empty())
        html += "<li>暂无幸运记录</li>";
    return html + "</ul></div>";
}

void profile(NeteaseState &state, const httplib::Request &req, httplib::Response &res, bool mobile)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    if (f.has("cid")) {
        // Somebody's public home page.
        long long cid = 0;
        const auto owner = parseInt(f.value("cid"), cid, 1, 1LL << 40)
                               ? accountByUid(*ctx.store, NetEase, cid)
                               : std::nullopt;
        if (!owner) {
            redirectTo(res, requestRoot(req, ctx.base(Listener::NeteaseWeb)) + "/");
            return;
        }
        NeteasePage page;
        page.title = owner->nickname + "的个人主页 - 网易一元夺宝";
        page.bodyClass = "p-home";
        page.mobile = mobile;
        page.content = "<div class=\"m-user\"><img class=\"m-user-avatar\" src=\"" +
                       avatarUrl(ctx, *owner) +
                       "\" alt=\"\"><div class=\"m-user-info\"><span "
                       "class=\"w-nick\">" +
                       htmlEscape(owner->nickname) + "</span><span class=\"w-id\">ID：" +
                       std::to_string(owner->uid) + "</span></div>" + userStats(ctx, *owner) +
                       "</div>" + winList(ctx, *owner);
        replyHtml(res, renderNeteasePage(ctx, page));
        return;
    }
    const auto user = state.sessionUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    const PlatformAccount &a = user->account;
    NeteasePage page;
    page.bodyClass = "p-user";
    page.mobile = mobile;
    if (user->session.challengePending) {
        // Signed in, but the account must answer a picture code before the site trusts it.
        page.title = "帐号安全验证 - 网易一元夺宝";
        page.content = "<div class=\"m-user\"><h2>帐号安全验证</h2><p>为了您的帐号安全，本次登录"
                       "需要输入图片验证码。请在客户端完成验证后重新登录。</p><p class=\"w-id\">"
                       "ID：" +
                       std::to_string(a.uid) + "</p></div>";
        page.pageScript = "var duobaoUser = {\n    cid : '" + std::to_string(a.uid) +
                          "',\n    verified : false\n};";
        replyHtml(res, renderNeteasePage(ctx, page));
        return;
    }
    page.title = "我的夺宝 - 网易一元夺宝";
    page.content = "<div class=\"m-user\"><img pro=\"avatar\" class=\"m-user-avatar\" src=\"" +
                   avatarUrl(ctx, a) +
                   "\"><div class=\"m-user-info\"><span class=\"txt\" "
                   "pro=\"nickname\">" +
                   htmlEscape(a.nickname) + "</span><span class=\"w-id\">ID：" +
                   std::to_string(a.uid) + "</span><p>余额：" +
                   std::to_string(a.balanceCents / 100) +
                   " 元 &nbsp; <a href=\"/cashier/recharge/index.do\">充值</a></p></div>" +
                   userStats(ctx, a) + "</div>" + winList(ctx, a);
    page.pageScript = "var duobaoUser = {\n    cid : '" + std::to_string(a.uid) +
                      "',\n    verified : true,\n    nick : '" + htmlEscape(a.nickname) + "'\n};";
    replyHtml(res, renderNeteasePage(ctx, page));
}

std::string buyerList(SimContext &ctx, int64_t periodRow)
{
    std::string html = "<div class=\"m-record\"><h3>所有参与记录</h3><ul>";
    for (const RecentBuy &b : recentBuys(*ctx.store, periodRow, 20))
        html += "<li><a href=\"/user/index.do?cid=" + std::to_string(b.uid) + "\">" +
                htmlEscape(b.nickname) + "</a> 参与了" + std::to_string(b.count) +
                "人次<span class=\"w-time\">" + chinaTime(b.boughtMs) + "</span></li>";
    return html + "</ul></div>";
}

void detail(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    long long gid = 0;
    const auto goods =
        parseInt(req.matches[1].str(), gid, 1, 1LL << 40) ? ctx.world->goods(gid) : std::nullopt;
    if (!goods || goods->platform != NetEase) {
        redirectTo(res, requestRoot(req, ctx.base(Listener::NeteaseWeb)) + "/");
        return;
    }
    int64_t soldOutMs = 0;
    const auto closed = lastClosedPeriod(*ctx.store, gid, &soldOutMs);
    const auto current = ctx.world->currentPeriod(gid);
    if (!current && !closed) {
        // A reset to another seed is under way (or just swapped the catalogue): no period
        // of this id exists right now.
        redirectTo(res, requestRoot(req, ctx.base(Listener::NeteaseWeb)) + "/");
        return;
    }
    const bool drawing = !current || (closed && closed->state == Drawing &&
                                      ctx.clock->nowMs() - soldOutMs < drawingPageMs);
    NeteasePage page;
    page.title = goods->name + " - 网易一元夺宝";
    page.bodyClass = "p-detail";
    const std::string name = htmlEscape(goods->name);
    std::string main = "<div class=\"m-detail g-clearfix\"><div class=\"m-detail-pic\">" + name +
                       "</div><div class=\"m-detail-main\"><h1 class=\"m-detail-main-title\">" +
                       name + "</h1><p class=\"m-detail-main-value\">价值：￥" +
                       std::to_string(goods->price) + ".00 &nbsp; 每人次" +
                       std::to_string(goods->unit) + "元</p>";
    const PeriodInfo &shown = drawing && closed ? *closed : *current;
    if (drawing) {
        main += "<div class=\"m-detail-drawing\">第" + std::to_string(shown.period) +
                "期 正在揭晓，请稍候……</div>";
    } else {
        const int remain = current->total - current->sold;
        const int percent = current->total ? current->sold * 100 / current->total : 0;
        main += "<div class=\"m-detail-main-one\"><p>期号：" + std::to_string(current->period) +
                "</p><div class=\"m-detail-main-progress\"><i style=\"width:" +
                std::to_string(percent) +
                "%\"></i></div><div class=\"m-detail-main-one-price\">总需人次 " +
                std::to_string(current->total) +
                "</div><div class=\"m-detail-main-one-remain\">剩余人次 " + std::to_string(remain) +
                "</div></div><a class=\"m-detail-main-btn\" href=\"/cart/index.do?gid=" +
                std::to_string(gid) +
                "&amp;num=1\">立即夺宝</a><a class=\"m-detail-main-btn "
                "m-detail-main-btn-cart\" href=\"javascript:;\">加入清单</a>";
    }
    main += "</div></div>";
    if (closed && closed->state == Drawn)
        main += "<div class=\"m-record\"><h3>上期揭晓</h3><ul><li>第" +
                std::to_string(closed->period) + "期已揭晓</li></ul></div>";
    main += buyerList(ctx, shown.rowId);
    page.content = main;
    std::string config = "window.duobaoDetail = {\n    gid : " + std::to_string(gid) +
                         ",\n    period : " + std::to_string(shown.period) + ",\n    gname : '" +
                         htmlEscape(goods->name) + "',\n";
    if (!drawing)
        config += "    totalTimes : " + std::to_string(current->total) +
                  ",\n    buyUnit : " + std::to_string(goods->unit) + ",\n";
    config += "    status : " + std::string(drawing ? "1" : "0") + "\n};";
    page.pageScript = config;
    replyHtml(res, renderNeteasePage(ctx, page));
}

void moneyQuery(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user || f.value("pid") != std::to_string(user->account.uid)) {
        replyJson(res, notSignedIn());
        return;
    }
    const int64_t cents = user->account.balanceCents;
    replyJson(res, QJsonObject{{"code", 0},
                               {"result", QJsonObject{{"coinbalance", double(cents / 100)},
                                                      {"coinbalanceCent", double(cents)},
                                                      {"frozen", 0}}}});
}

void redPackets(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    const int n = user->account.redPackets;
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(
            QJsonObject{{"id", QString::number(user->account.uid) + "-" + QString::number(i)},
                        {"name", QStringLiteral("夺宝红包")},
                        {"amount", neteaseRedPacketYuan},
                        {"condition", QStringLiteral("满%1元可用").arg(neteaseRedPacketYuan)},
                        {"status", 8}});
    replyJson(res, QJsonObject{{"code", 0},
                               {"result", QJsonObject{{"cntDetail",
                                                       QJsonObject{{"8", n}, {"9", 0}, {"10", 0}}},
                                                      {"list", list},
                                                      {"totalCnt", n}}}});
}

// Start of the record window a NetEase "region" names: 1 today, 2 a week, 3 a month,
// 4 three months; anything else means all records.
int64_t regionStart(SimContext &ctx, const std::string &region)
{
    const int64_t now = ctx.clock->nowMs();
    if (region == "1")
        return chinaDayStartMs(chinaDate(now));
    if (region == "2")
        return now - 7 * dayMs;
    if (region == "3")
        return now - 30 * dayMs;
    if (region == "4")
        return now - 90 * dayMs;
    return 0;
}

bool pageArgs(const FormFields &f, int &offset, int &size)
{
    long long page = 1, pageSize = 10;
    if (f.has("pageNum") && !parseInt(f.value("pageNum"), page, 1, 100000))
        return false;
    if (f.has("pageSize") && !parseInt(f.value("pageSize"), pageSize, 1, 100))
        return false;
    offset = int((page - 1) * pageSize);
    size = int(pageSize);
    return true;
}

void records(NeteaseState &state, const httplib::Request &req, httplib::Response &res, bool wins)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user || f.value("cid") != std::to_string(user->account.uid)) {
        replyJson(res, notSignedIn());
        return;
    }
    int offset = 0, size = 10;
    if (!pageArgs(f, offset, size)) {
        replyJson(res, QJsonObject{{"code", -1}, {"msg", QStringLiteral("参数错误")}});
        return;
    }
    int total = 0;
    const int64_t now = ctx.clock->nowMs();
    QJsonArray list;
    if (wins) {
        for (const PeriodRecord &r :
             winRecords(*ctx.store, user->account.row, 0, now, offset, size, &total))
            list.append(QJsonObject{
                {"luckyCode", QString::number(r.luckyCode)},
                {"period", double(r.period)},
                // "total" is the winner's own shares of the period (shown as 购买人次);
                // the period's size is the goods' "totalTimes".
                {"total", r.count},
                {"num", r.count},
                {"winTime", qs(chinaTime(r.drawAtMs))},
                {"goods", QJsonObject{{"gid", double(r.goodsId)},
                                      {"gname", qs(r.goodsName)},
                                      {"price", r.price},
                                      {"buyUnit", r.unit},
                                      {"totalTimes", r.total}}},
            });
    } else {
        for (const PeriodRecord &r :
             purchaseRecords(*ctx.store, user->account.row, regionStart(ctx, f.value("region")),
                             now, offset, size, &total)) {
            const bool drawn = r.state == Drawn;
            list.append(QJsonObject{
                {"luckyCode", drawn ? QString::number(r.luckyCode) : QString()},
                {"period", double(r.period)},
                {"num", r.count},
                {"status", r.state == OnSale    ? 1
                           : r.state == Drawing ? 2
                                                : 3},
                {"buyTime", qs(chinaTime(r.lastBoughtMs))},
                {"calcTime", drawn ? qs(chinaTime(r.drawAtMs)) : QString()},
                {"ownerName", drawn ? qs(r.winnerName) : QString()},
                {"ownerId", drawn ? double(r.winnerUid) : 0.0},
                {"goods", QJsonObject{{"gid", double(r.goodsId)},
                                      {"gname", qs(r.goodsName)},
                                      {"price", r.price},
                                      {"buyUnit", r.unit},
                                      {"totalTimes", r.total}}},
            });
        }
    }
    replyJson(res, QJsonObject{{"code", 0},
                               {"result", QJsonObject{{"list", list},
                                                      {"totalCnt", total},
                                                      {"pageNum", offset / size + 1},
                                                      {"pageSize", size}}}});
}

void avatar(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const std::string file = req.matches[1].str();
    const auto owner = accountByAvatar(*state.ctx.store, NetEase, file);
    if (!owner) {
        replyText(res, "not found", "text/plain; charset=utf-8", 404);
        return;
    }
    res.set_header("Cache-Control", "max-age=86400");
    res.set_content(avatarPng(file, 90), "image/png");
}

void home(NeteaseState &state, const httplib::Request &, httplib::Response &res)
{
    NeteasePage page;
    page.title = "网易一元夺宝 - 1元就能买iPhone";
    page.bodyClass = "p-index";
    page.content = "<div class=\"m-detail\"><h2>一元夺宝，惊喜无限</h2><p>每件商品分成若干等份，"
                   "1元即可购买1人次，所有人次售完后按规则揭晓幸运号码。</p></div>";
    replyHtml(res, renderNeteasePage(state.ctx, page));
}

} // namespace

void installNeteaseWeb(NeteaseState &state)
{
    SimContext &ctx = state.ctx;
    for (Listener id : {Listener::NeteaseWeb, Listener::NeteaseMobileWeb}) {
        httplib::Server &server = ctx.listeners->server(id);
        const bool mobile = id == Listener::NeteaseMobileWeb;
        server.Get("/", [&state](const httplib::Request &req, httplib::Response &res) {
            home(state, req, res);
        });
        server.Get("/user/index.do",
                   [&state, mobile](const httplib::Request &req, httplib::Response &res) {
                       profile(state, req, res, mobile);
                   });
        server.Get("/user/duobaoRecord/get.do",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       records(state, req, res, false);
                   });
        server.Get("/user/win/get.do",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       records(state, req, res, true);
                   });
        server.Get(R"(/avatar/([0-9A-Za-z_]{1,40}\.(png|jpg)))",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       avatar(state, req, res);
                   });
        server.Get(R"(/detail/([^/]{1,40})\.html)",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       detail(state, req, res);
                   });
        server.Get("/cashier/money/query.do",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       moneyQuery(state, req, res);
                   });
        server.Get("/bonus/humlist.do",
                   [&state](const httplib::Request &req, httplib::Response &res) {
                       redPackets(state, req, res);
                   });
    }
}

} // namespace sim
