// Winners' rankings computed from the draws: NetEase on 16317 ("rank163_*"), Yyg on 60017
// ("rank_*"); by prize value or by number of wins, over the last day, week or month.
#include "core/context.h"
#include "core/http_util.h"
#include "signin/vendor_sites.h"
#include "world/world.h"

#include <QJsonArray>

namespace sim {

namespace {

// Answers ranking requests for two platforms with one shared handler. installRanking() captures
// the platform and the prefix of its act names, checks act and type, turns the range into a time
// span and asks the world for the rows between two ranks. Bad act or type values get a 400 with
// Status 0, while a good request gets Status 1 and a list that may be empty.
QJsonObject rankingError(const QString &info)
{
    return QJsonObject{{"Status", 0}, {"info", info}};
}

void installRanking(SimContext &ctx, Listener listener, int platform, const std::string &prefix)
{
    auto handler = [&ctx, platform, prefix](const httplib::Request &req, httplib::Response &res) {
        const FormFields f = requestFields(req);
        const std::string act = f.value("act");
        bool byAmount;
        if (act == prefix + "luckyamount")
            byAmount = true;
        else if (act == prefix + "luckytimes")
            byAmount = false;
        else {
            replyJson(res, rankingError(QStringLiteral("未知的排行类型")), 400);
            return;
        }
        // The ranges are rolling spans counted back from the simulated clock, not calendar days or
        // months; a month is 30 days, and a missing type means the last day.
        const std::string range = f.value("type", "lastday");
        int64_t spanMs;
        if (range == "lastday")
            spanMs = 24LL * 3600 * 1000;
        else if (range == "lastweek")
            spanMs = 7LL * 24 * 3600 * 1000;
        else if (range == "lastmonth")
            spanMs = 30LL * 24 * 3600 * 1000;
        else {
            replyJson(res, rankingError(QStringLiteral("未知的时间范围")), 400);
            return;
        }
        long long from = 1;
        long long to = 100;
        // An index that is malformed or outside 1 to 100000 falls back to its default instead of
        // failing the request.
        if (f.has("fidx") && !parseInt(f.value("fidx"), from, 1, 100000))
            from = 1;
        if (f.has("eidx") && !parseInt(f.value("eidx"), to, 1, 100000))
            to = 100;
        // Limits a reply to 500 rows: fidx=1000 with eidx=2000 ends at 1499. A range that runs
        // backwards, such as fidx=200 with the default end of 100, skips the query and returns an
        // empty list.
        to = std::min(to, from + 499);
        QJsonArray lists;
        if (to >= from) {
            const auto entries = ctx.world->ranking(platform, ctx.clock->nowMs() - spanMs, byAmount,
                                                    int(from), int(to));
            // Ranks continue from the requested start, so with fidx=51 the first row has top 51.
            int top = int(from);
            for (const RankEntry &e : entries) {
                QJsonObject row{{"top", top++},
                                {"luckytimes", e.wins},
                                {"luckyamount", QString::number(e.amount)}};
                // The two platforms use different field names for the same winner data, and the
                // amount above goes out as a string while the win count is a number.
                if (platform == NetEase) {
                    row["nickname"] = qs(e.nickname);
                    row["cid"] = double(e.uid);
                } else {
                    row["userName"] = qs(e.nickname);
                    row["userWeb"] = double(e.userweb);
                }
                lists.append(row);
            }
        }
        replyJson(res, QJsonObject{{"Status", 1}, {"Lists", lists}});
    };
    ctx.listeners->server(listener).Get("/", handler);
}

} // namespace

void installRankingServices(SimContext &ctx)
{
    installRanking(ctx, Listener::VendorNeteaseRank, NetEase, "rank163_");
    installRanking(ctx, Listener::VendorYyg60017, Yyg, "rank_");
}

} // namespace sim
