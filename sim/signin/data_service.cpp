// The vendor's data services: draw lists, goods names and goods search.
// NetEase data on 60001 ("goodsid", "goosID"/"goodsSname"); Yyg data on 60000 ("goodsID",
// "goodsSName"), where the goods-name lookup also answers for NetEase goods ids.
#include "core/context.h"
#include "core/http_util.h"
#include "signin/vendor_sites.h"
#include "world/world.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace sim {

namespace {

// Serves read-only queries about the simulated world as JSON, with one handler per listener that
// differs only in platform and in the name of the id field. A request carrying goodsList is a
// search or name lookup and goes straight to the world; one carrying the id field asks for a draw
// list and passes through that listener's cache. The cache compares the world's draws version with
// the one stored beside each reply and rebuilds the reply when they differ.
constexpr int maxListed = 100;

QJsonObject noSuchGoods()
{
    return QJsonObject{{"Status", 0}, {"info", QStringLiteral("没有此商品的数据")}};
}

QJsonObject badRequest(const QString &info)
{
    return QJsonObject{{"Status", 0}, {"info", info}};
}

// "num" defaults to 10 and is held to 1..100.
int listLength(const FormFields &f)
{
    long long n = 10;
    // The wide parse range lets out-of-range numbers reach the clamp: 500 becomes 100 and -5
    // becomes 1, while text that is no number gives 10.
    if (!parseInt(f.value("num"), n, -1000000000, 1000000000))
        n = 10;
    return int(std::clamp<long long>(n, 1, maxListed));
}

// Periods not yet drawn stay in the list with zero or empty winner fields. The version is handed
// back through the pointer so the cache can label the rows with it.
QJsonObject drawListReply(World &world, int platform, int64_t goodsId, int num, uint64_t *version)
{
    const auto periods = world.drawList(platform, goodsId, num, version);
    if (!periods)
        return noSuchGoods();
    QJsonArray lists;
    for (const PeriodInfo &p : *periods) {
        const bool drawn = p.state == Drawn;
        if (platform == NetEase) {
            lists.append(QJsonObject{
                {"luckycode", drawn ? double(p.luckyCode) : 0.0},
                {"period", double(p.period)},
                {"luckyPos", drawn ? p.luckyPos : 0},
                {"cost", drawn ? p.winnerCount : 0},
                {"nickname", drawn ? qs(p.winnerNickname) : QString()},
                {"cid", drawn ? double(p.winnerUid) : 0.0},
                {"totalTimes", p.total},
            });
        } else {
            lists.append(QJsonObject{
                {"codeRNO", drawn ? double(p.luckyCode) : 0.0},
                {"codePeriod", double(p.period)},
                {"codeID", double(p.codeId)},
                {"luckyPos", drawn ? p.luckyPos : 0},
                {"buyNum", drawn ? p.winnerCount : 0},
                {"userName", drawn ? qs(p.winnerNickname) : QString()},
                {"userWeb", drawn ? double(p.winnerUserweb) : 0.0},
                {"codePrice", p.total},
            });
        }
    }
    return QJsonObject{{"Status", 1}, {"Lists", lists}};
}

QJsonObject searchReply(World &world, int platform, const std::string &text)
{
    // The limit is 200 bytes, not characters.
    if (!isValidUtf8(text) || text.size() > 200)
        return badRequest(QStringLiteral("搜索内容格式错误"));
    QJsonArray lists;
    for (const Goods &g : world.searchGoods(platform, text, maxListed)) {
        if (platform == NetEase)
            lists.append(QJsonObject{{"goosID", double(g.id)}, {"goodsSname", qs(g.name)}});
        else
            lists.append(QJsonObject{{"goodsID", double(g.id)}, {"goodsSName", qs(g.name)}});
    }
    return QJsonObject{{"Status", 1}, {"Lists", lists}};
}

QJsonObject goodsNameReply(World &world, const std::string &idText)
{
    long long id = 0;
    if (!parseInt(idText, id, 1, 1LL << 40))
        return noSuchGoods();
    // No platform is passed, which is how ids of either platform can be found.
    const auto goods = world.goods(id);
    if (!goods)
        return noSuchGoods();
    QJsonObject item{{"goodsID", double(goods->id)},
                     {"goodsSName", qs(goods->name)},
                     {"codePrice", goods->total}};
    return QJsonObject{{"Status", 1}, {"Lists", QJsonArray{item}}};
}

// Draw lists are what every trend tick asks for, many times a second per dashboard, and
// they change only when a period sells out or is drawn: replies are kept per request until
// the world's draws version moves on, so a busy dashboard does not queue on the store lock.
class DrawListCache
{
public:
    void reply(World &world, int platform, int64_t goodsId, int num, httplib::Response &res)
    {
        const Key key{platform, goodsId, num};
        // Read before the lookup, so an entry made before a later draw no longer matches and is
        // rebuilt.
        const uint64_t current = world.drawsVersion();
        std::shared_ptr<const std::string> body;
        {
            // Held only to copy the pointer. The shared body stays alive for this response even if
            // another thread replaces the entry meanwhile.
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = entries_.find(key);
            if (it != entries_.end() && it->second.version == current)
                body = it->second.body;
        }
        // Built without the mutex, so slow queries do not block cache hits. Two threads may build
        // the same reply at once; the later store simply replaces the earlier.
        if (!body) {
            uint64_t version = 0;
            const QJsonObject reply = drawListReply(world, platform, goodsId, num, &version);
            const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
            body = std::make_shared<const std::string>(json.constData(), size_t(json.size()));
            // Unknown goods are not kept: their ids are whatever a client sends.
            if (reply.contains(QStringLiteral("Lists"))) {
                std::lock_guard<std::mutex> lock(mutex_);
                // Stores the version reported with the rows, not current, which was read earlier
                // and may already be behind them.
                entries_[key] = Entry{version, body};
            }
        }
        res.set_content(*body, "application/json; charset=utf-8");
    }

private:
    using Key = std::tuple<int, int64_t, int>;
    struct Entry
    {
        uint64_t version;
        std::shared_ptr<const std::string> body;
    };
    std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

void installDataService(SimContext &ctx, Listener listener, int platform, const char *idKey)
{
    // Shared ownership keeps the handler copyable, which a mutex member held by value would
    // prevent, and keeps the cache alive as long as the handler.
    auto cache = std::make_shared<DrawListCache>();
    auto handler = [&ctx, platform, idKey, cache](const httplib::Request &req,
                                                  httplib::Response &res) {
        const FormFields f = requestFields(req);
        World &world = *ctx.world;
        // Must be tested before idKey: on the NetEase listener "goodsid" is itself the draw-list
        // key, and a search that also carried it would be taken for a draw list.
        if (f.has("goodsList")) {
            if (f.has("goodssname")) {
                replyJson(res, searchReply(world, platform, f.value("goodssname")));
            } else if (platform == Yyg && f.has("goodsid")) {
                replyJson(res, goodsNameReply(world, f.value("goodsid")));
            } else {
                replyJson(res, badRequest(QStringLiteral("缺少查询条件")), 400);
            }
            return;
        }
        if (f.has(idKey)) {
            long long id = 0;
            // Malformed or out-of-range ids get the same answer as unknown goods and never reach
            // the cache.
            if (!parseInt(f.value(idKey), id, 1, 1LL << 40)) {
                replyJson(res, noSuchGoods());
                return;
            }
            cache->reply(world, platform, id, listLength(f), res);
            return;
        }
        replyJson(res, badRequest(QStringLiteral("未知请求")), 400);
    };
    ctx.listeners->server(listener).Get("/", handler);
}

} // namespace

void installDataServices(SimContext &ctx)
{
    // The handler keeps the id key as a bare pointer, so it must be a string literal or something
    // that lives as long.
    installDataService(ctx, Listener::VendorNetease60001, NetEase, "goodsid");
    installDataService(ctx, Listener::VendorYyg60000, Yyg, "goodsID");
}

} // namespace sim
