/*
 * Serves the local HTTP interface through which a simulation is inspected and steered.
 * installAdminSite() puts guard() in front of the routes, so a handler runs only after the Host,
 * Origin and path token tests. The listing handlers read their filters with intField(), query the
 * store inside ctx.store->locked() and send the JSON once that call has returned. The POST
 * handlers act on the world, the clock, an account or the update files, and several answer with a
 * fresh status(). loadOrCreateAdminToken() supplies a token that is kept in a file between runs.
 */
#include "admin/admin_site.h"

#include "core/context.h"
#include "core/http_util.h"
#include "core/log.h"
#include "update/update_publisher.h"
#include "world/platform_ops.h"
#include "world/world.h"

#include <QJsonArray>

#include <sodium.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

QJsonObject ok()
{
    return QJsonObject{{"status", 0}};
}

// Returns nothing, so a void handler can write "return fail(...)" to answer and leave in one
// statement. The status field in the JSON is 1 for each failure; the kind of failure shows in the
// HTTP code.
void fail(httplib::Response &res, const QString &info, int code = 400)
{
    replyJson(res, QJsonObject{{"status", 1}, {"info", info}}, code);
}

// Reads one numeric field. An absent field yields the fallback, which is not held against min and
// max, so a caller can pick one outside the range to recognise a missing field: for "period"
// (fallback 0, range from 1) absence gives 0, while a sent 0 is out of range. The flag is cleared
// on failure but never set, so one test after several reads covers them all. The returned value
// must not be used once the flag is false.
long long intField(const FormFields &f, const char *key, long long fallback, long long min,
                   long long max, bool &valid)
{
    if (!f.has(key))
        return fallback;
    long long value = 0;
    if (!parseInt(f.value(key), value, min, max))
        valid = false;
    return value;
}

QJsonObject status(SimContext &ctx)
{
    QJsonObject reply = ok();
    // Sent as text because a JSON number held as a double cannot represent each integer above
    // 2^53.
    reply["seed"] = QString::number(ctx.world->seed());
    reply["speed"] = ctx.clock->speed();
    reply["simTimeMs"] = double(ctx.clock->nowMs());
    // One locked call takes all four counts, so they describe the same moment of the store.
    ctx.store->locked([&](Db &db) {
        reply["goods"] = double(db.scalar(0, "SELECT COUNT(*) FROM goods"));
        reply["periods"] = double(db.scalar(0, "SELECT COUNT(*) FROM periods"));
        reply["drawn"] = double(db.scalar(0, "SELECT COUNT(*) FROM periods WHERE state = 2"));
        reply["purchases"] = double(db.scalar(0, "SELECT COUNT(*) FROM purchases"));
    });
    return reply;
}

void listGoods(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    const long long platform = intField(f, "platform", 0, 0, 2, valid);
    if (!valid)
        return fail(res, QStringLiteral("bad platform"));
    QJsonArray list;
    ctx.store->locked([&](Db &db) {
        // The platform is bound twice, first as a switch and then as the value to compare. With 0
        // the left side is true for each row and both platforms are listed; with 2 it is false and
        // only platform 2 remains.
        Stmt s = db.prepare("SELECT id, platform, name, price, unit, total FROM goods "
                            "WHERE ? = 0 OR platform = ? ORDER BY platform, id");
        s.bindAll(int64_t(platform), int64_t(platform));
        // The column numbers follow the SELECT list, so a column inserted there shifts the indexes
        // here.
        while (s.step())
            list.append(QJsonObject{{"id", double(s.i64(0))},
                                    {"platform", int(s.i64(1))},
                                    {"name", qs(s.text(2))},
                                    {"price", int(s.i64(3))},
                                    {"unit", int(s.i64(4))},
                                    {"total", int(s.i64(5))}});
    });
    QJsonObject reply = ok();
    reply["goods"] = list;
    replyJson(res, reply);
}

void listPeriods(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    const long long goods = intField(f, "goods", 0, 0, 1LL << 40, valid);
    const long long platform = intField(f, "platform", 0, 0, 2, valid);
    // State uses -1 for "no filter" because 0 is itself a state that can be asked for; goods and
    // platform use 0.
    const long long state = intField(f, "state", -1, -1, 2, valid);
    const long long limit = intField(f, "limit", 1000, 1, 100000, valid);
    if (!valid)
        return fail(res, QStringLiteral("bad filter"));
    QJsonArray list;
    ctx.store->locked([&](Db &db) {
        // The LEFT JOIN keeps periods whose winner_id matches no user; an inner join would drop
        // them from the list. The limit cuts after ordering by row id, so the lowest ids are
        // returned.
        Stmt s = db.prepare(
            "SELECT p.id, p.platform, p.goods_id, p.period, p.code_id, p.total, p.sold, "
            "p.state, p.lucky_pos, p.lucky_code, p.winner_count, p.draw_at_ms, u.uid, "
            "u.nickname, p.winner_id FROM periods p LEFT JOIN platform_users u ON "
            "u.id = p.winner_id WHERE (? = 0 OR p.goods_id = ?) AND (? = 0 OR p.platform = ?) "
            "AND (? = -1 OR p.state = ?) ORDER BY p.id LIMIT ?");
        s.bindAll(int64_t(goods), int64_t(goods), int64_t(platform), int64_t(platform),
                  int64_t(state), int64_t(state), int64_t(limit));
        while (s.step())
            list.append(QJsonObject{{"row", double(s.i64(0))},
                                    {"platform", int(s.i64(1))},
                                    {"goods", double(s.i64(2))},
                                    {"period", double(s.i64(3))},
                                    {"codeId", double(s.i64(4))},
                                    {"total", int(s.i64(5))},
                                    {"sold", int(s.i64(6))},
                                    {"state", int(s.i64(7))},
                                    {"luckyPos", int(s.i64(8))},
                                    {"luckyCode", double(s.i64(9))},
                                    {"winnerCount", int(s.i64(10))},
                                    {"drawAtMs", double(s.i64(11))},
                                    {"winnerUid", double(s.i64(12))},
                                    {"winnerNickname", qs(s.text(13))},
                                    {"winnerRow", double(s.i64(14))}});
    });
    QJsonObject reply = ok();
    reply["periods"] = list;
    replyJson(res, reply);
}

void listPurchases(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    // This is the row id that listPeriods() returns as "row", not its "period" number. The upper
    // bound of 2^40 is far below 2^53, so ids in this range survive the conversion to double
    // exactly.
    const long long period = intField(f, "period", 0, 1, 1LL << 40, valid);
    if (!valid || period == 0)
        return fail(res, QStringLiteral("period (row id) needed"));
    QJsonArray list;
    ctx.store->locked([&](Db &db) {
        // Ordered by first_pos, so the purchases come in the order of their positions within the
        // period.
        Stmt s = db.prepare("SELECT c.user_id, u.uid, u.nickname, c.first_pos, c.count, "
                            "c.bought_ms FROM purchases c JOIN platform_users u ON "
                            "u.id = c.user_id WHERE c.period_id = ? ORDER BY c.first_pos");
        s.bind(1, int64_t(period));
        while (s.step())
            list.append(QJsonObject{{"userRow", double(s.i64(0))},
                                    {"uid", double(s.i64(1))},
                                    {"nickname", qs(s.text(2))},
                                    {"firstPos", int(s.i64(3))},
                                    {"count", int(s.i64(4))},
                                    {"boughtMs", double(s.i64(5))}});
    });
    QJsonObject reply = ok();
    reply["purchases"] = list;
    replyJson(res, reply);
}

void listAccounts(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    const long long platform = intField(f, "platform", 0, 0, 2, valid);
    if (!valid)
        return fail(res, QStringLiteral("bad platform"));
    QJsonArray list;
    ctx.store->locked([&](Db &db) {
        // Bots are left out. The two subqueries count purchases and wins separately for each user;
        // joining both tables instead would multiply the rows and spoil the counts.
        Stmt s = db.prepare(
            "SELECT u.id, u.platform, u.account, u.uid, u.userweb, u.nickname, u.avatar, "
            "u.balance_cents, u.red_packets, u.points, u.needs_challenge, "
            "(SELECT COUNT(*) FROM purchases c WHERE c.user_id = u.id), "
            "(SELECT COUNT(*) FROM periods p WHERE p.winner_id = u.id) "
            "FROM platform_users u WHERE u.is_bot = 0 AND (? = 0 OR u.platform = ?) ORDER BY u.id");
        s.bindAll(int64_t(platform), int64_t(platform));
        while (s.step())
            list.append(QJsonObject{{"row", double(s.i64(0))},
                                    {"platform", int(s.i64(1))},
                                    {"account", qs(s.text(2))},
                                    {"uid", double(s.i64(3))},
                                    {"userweb", double(s.i64(4))},
                                    {"nickname", qs(s.text(5))},
                                    {"avatar", qs(s.text(6))},
                                    {"balanceCents", double(s.i64(7))},
                                    {"redPackets", int(s.i64(8))},
                                    {"points", int(s.i64(9))},
                                    {"needsChallenge", s.i64(10) != 0},
                                    {"purchases", int(s.i64(11))},
                                    {"wins", int(s.i64(12))}});
    });
    QJsonObject reply = ok();
    reply["accounts"] = list;
    replyJson(res, reply);
}

// Overwrites the money fields of one account. The values are absolute, not added: cents=500 leaves
// a balance of 500 cents whatever it was before.
void setBalance(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    const long long platform = intField(f, "platform", 0, 1, 2, valid);
    // For the three amounts -1 means "not sent, leave unchanged". It lies outside the accepted
    // range, so 0 remains usable for emptying a balance.
    const long long cents = intField(f, "cents", -1, 0, 1LL << 40, valid);
    const long long redPackets = intField(f, "redpackets", -1, 0, 1000000, valid);
    const long long points = intField(f, "points", -1, 0, 1LL << 40, valid);
    const std::string account = f.value("account");
    if (!valid || platform == 0 || account.empty())
        return fail(res, QStringLiteral("platform, account and cents/redpackets/points needed"));
    const bool found = ctx.store->locked([&](Db &db) {
        // Lookup and updates share one transaction, so the amounts that were sent take effect
        // together at commit().
        Transaction tx(db);
        const int64_t row =
            db.scalar(0, "SELECT id FROM platform_users WHERE platform = ? AND account = ?",
                      int64_t(platform), account);
        // 0 is the fallback given to scalar() and stands for no matching row. Nothing has been
        // written yet at this point.
        if (row == 0)
            return false;
        if (cents >= 0)
            db.run("UPDATE platform_users SET balance_cents = ? WHERE id = ?", int64_t(cents), row);
        if (redPackets >= 0)
            db.run("UPDATE platform_users SET red_packets = ? WHERE id = ?", int64_t(redPackets),
                   row);
        if (points >= 0)
            db.run("UPDATE platform_users SET points = ? WHERE id = ?", int64_t(points), row);
        tx.commit();
        return true;
    });
    if (!found)
        return fail(res, QStringLiteral("no such account"), 404);
    replyJson(res, ok());
}

void listMoney(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    bool valid = true;
    const long long platform = intField(f, "platform", 0, 0, 2, valid);
    if (!valid)
        return fail(res, QStringLiteral("bad platform"));
    // The sums come from seededMoney(); this handler only checks the platform and turns the
    // figures into JSON.
    const SeededMoney m = seededMoney(*ctx.store, int(platform));
    QJsonObject reply = ok();
    reply["accounts"] = double(m.accounts);
    reply["balanceCents"] = double(m.balanceCents);
    reply["redPackets"] = double(m.redPackets);
    reply["points"] = double(m.points);
    reply["shares"] = double(m.shares);
    reply["spentCents"] = double(m.spentCents);
    replyJson(res, reply);
}

void listSms(SimContext &ctx, const FormFields &f, httplib::Response &res)
{
    const std::string mobile = f.value("mobile");
    QJsonArray list;
    ctx.store->locked([&](Db &db) {
        // Newest first, at most a hundred, so a code just requested for a number is at the head of
        // the list.
        Stmt s = db.prepare("SELECT mobile, code, purpose, sent_ms, used FROM sms_codes "
                            "WHERE ? = '' OR mobile = ? ORDER BY id DESC LIMIT 100");
        s.bindAll(mobile, mobile);
        while (s.step())
            list.append(QJsonObject{{"mobile", qs(s.text(0))},
                                    {"code", qs(s.text(1))},
                                    {"purpose", qs(s.text(2))},
                                    {"sentMs", double(s.i64(3))},
                                    {"used", s.i64(4) != 0}});
    });
    QJsonObject reply = ok();
    reply["codes"] = list;
    replyJson(res, reply);
}

// sodium_memcmp() compares in constant time, so its duration does not show how many leading bytes
// agree. It reads the same number of bytes from both buffers, hence the size test before it.
bool sameSecret(const std::string &given, const std::string &token)
{
    return given.size() == token.size() &&
           sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The first segment of the request path ("/<token>/admin/..."), or empty.
std::string pathToken(const httplib::Request &req)
{
    // The search starts at 1 to step over the leading slash. For "/abc/admin/status" the next
    // slash is at 4, and substr(1, 3) gives "abc". A path without a second slash, such as "/abc",
    // gives an empty string.
    const size_t end = req.path.find('/', 1);
    return req.path.size() > 1 && end != std::string::npos ? req.path.substr(1, end - 1)
                                                           : std::string();
}

// Before any route: the token, the Host and the absence of an Origin.
httplib::Server::HandlerResponse guard(const SimContext &ctx, const httplib::Request &req,
                                       httplib::Response &res)
{
    // The Host must match the loopback address and the admin port exactly, so even "localhost"
    // with the right port is refused. A page opened under another host name sends that name as
    // Host, and browsers add Origin to cross-origin POSTs; either one ends the request here with
    // 403, before the token is looked at.
    const std::string ownHost = "127.0.0.1:" + std::to_string(ctx.listeners->port(Listener::Admin));
    if (req.has_header("Origin") || req.get_header_value("Host") != ownHost) {
        fail(res, QStringLiteral("requests from web pages are refused"), 403);
        return httplib::Server::HandlerResponse::Handled;
    }
    if (!sameSecret(pathToken(req), ctx.adminToken)) {
        fail(res, QStringLiteral("the admin token of hosts.ini [mirasim] is needed"), 401);
        return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled tells the server to go on to the routes, whereas Handled sends the response as
    // already filled in.
    return httplib::Server::HandlerResponse::Unhandled;
}

} // namespace

// Returns the token stored in the data directory, or creates and stores one when the file cannot
// be read. A file that is readable but has the wrong owner, open permissions or too short a
// content is not replaced: the function throws, and the user has to sort it out.
std::string loadOrCreateAdminToken(const std::string &dataDir)
{
    const std::string path = dataDir + "/admin.token";
    std::string token;
    if (readFile(path, token)) {
        // The word struct is needed because stat also names the function called below.
        struct stat st
        {
        };
        // The mask 077 covers the group and other permission bits: mode 0600 leaves 0 and passes,
        // 0640 leaves 040 and is refused.
        if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) != 0 || st.st_uid != getuid())
            throw std::runtime_error(path + " must belong to this user with mode 0600");
        // The token is written with a newline at its end, and an editor may add more; left in
        // place they would make the comparison with the path fail.
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
            token.pop_back();
        if (token.size() < 32)
            throw std::runtime_error(path + " holds no admin token");
        return token;
    }
    token = randomHex(32);
    if (!writeFileAtomic(path, token + "\n", 0600))
        throw std::runtime_error("cannot write " + path);
    return token;
}

// Registers the guard and the routes on the admin listener. The handlers keep a reference to ctx,
// so it has to outlive the server.
void installAdminSite(SimContext &ctx)
{
    httplib::Server &server = ctx.listeners->server(Listener::Admin);
    server.set_pre_routing_handler([&ctx](const httplib::Request &req, httplib::Response &res) {
        return guard(ctx, req, res);
    });
    // Wraps a plain listing function as a GET route. The function pointer is captured by value
    // because the parameter is gone when requests arrive.
    auto get = [&server, &ctx](const char *path, void (*handler)(SimContext &, const FormFields &,
                                                                 httplib::Response &)) {
        server.Get(ctx.adminRoute(path),
                   [&ctx, handler](const httplib::Request &req, httplib::Response &res) {
                       handler(ctx, requestFields(req), res);
                   });
    };
    auto post = [&server, &ctx](const char *path, httplib::Server::Handler handler) {
        server.Post(ctx.adminRoute(path), std::move(handler));
    };

    // Registered by hand because status() returns its JSON instead of filling a response, which
    // lets the POST handlers below reuse it.
    server.Get(
        ctx.adminRoute("/admin/status"),
        [&ctx](const httplib::Request &, httplib::Response &res) { replyJson(res, status(ctx)); });
    get("/admin/goods", listGoods);
    get("/admin/periods", listPeriods);
    get("/admin/purchases", listPurchases);
    get("/admin/accounts", listAccounts);
    get("/admin/money", listMoney);
    get("/admin/sms", listSms);

    post("/admin/sellout", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const FormFields f = requestFields(req);
        bool valid = true;
        const long long goods = intField(f, "goods", 0, 1, 1LL << 40, valid);
        const long long periods = intField(f, "periods", 1, 1, 5000, valid);
        // Only the exact text "1" asks for the draw; a missing field or another value sells
        // without it.
        const bool drawNow = f.value("draw") == "1";
        if (!valid || goods == 0)
            return fail(res, QStringLiteral("goods id needed; periods 1..5000"));
        if (!ctx.world->goods(goods))
            return fail(res, QStringLiteral("no such goods"), 404);
        QJsonArray rows;
        // The cast to int cannot lose anything, as periods is at most 5000 here. The rows returned
        // are row ids, usable as "period" in /admin/purchases.
        for (int64_t row : ctx.world->sellOut(goods, int(periods), drawNow))
            rows.append(double(row));
        QJsonObject reply = ok();
        reply["periods"] = rows;
        replyJson(res, reply);
    });
    post("/admin/draw", [&ctx](const httplib::Request &, httplib::Response &res) {
        QJsonObject reply = ok();
        reply["drawn"] = ctx.world->drawDueNow();
        replyJson(res, reply);
    });
    post("/admin/advance", [&ctx](const httplib::Request &req, httplib::Response &res) {
        bool valid = true;
        const long long seconds =
            intField(requestFields(req), "seconds", 0, 1, 30LL * 24 * 3600, valid);
        if (!valid || seconds == 0)
            return fail(res, QStringLiteral("seconds 1..2592000 needed"));
        // Step by the draw delay so buying and drawing interleave as they would in time;
        // beyond the first hour the clock jumps and one tick catches up as far as it may.
        const long long simulated = std::min<long long>(seconds, 3600);
        // The last step is cut to what remains, so the steps add up to exactly the simulated span.
        // The loop ends only if drawDelaySeconds is positive.
        for (long long done = 0; done < simulated;) {
            const long long step = std::min<long long>(World::drawDelaySeconds, simulated - done);
            ctx.clock->advance(step * 1000);
            ctx.world->tick();
            done += step;
        }
        // With seconds=7200 the loop covers the first 3600, and the other 3600 are added here as
        // one jump of 3600000 ms followed by a single tick.
        if (seconds > simulated) {
            ctx.clock->advance((seconds - simulated) * 1000);
            ctx.world->tick();
        }
        replyJson(res, status(ctx));
    });
    post("/admin/speed", [&ctx](const httplib::Request &req, httplib::Response &res) {
        bool okNumber = false;
        const double x = qs(requestFields(req).value("x")).toDouble(&okNumber);
        if (!okNumber || x < 0 || x > 1e6)
            return fail(res, QStringLiteral("x from 0 to 1000000 needed"));
        ctx.clock->setSpeed(x);
        replyJson(res, status(ctx));
    });
    post("/admin/balance", [&ctx](const httplib::Request &req, httplib::Response &res) {
        setBalance(ctx, requestFields(req), res);
    });
    post("/admin/reset", [&ctx](const httplib::Request &, httplib::Response &res) {
        ctx.resetWorld();
        // Read after the reset, so the counts in the answer are those of the new world.
        replyJson(res, status(ctx));
    });
    post("/admin/update/publish", [&ctx](const httplib::Request &, httplib::Response &res) {
        const auto result = ctx.update->publish(ctx.base(Listener::VendorUpdateHost));
        // The request carries no input to blame, so a failed publish answers 500 with the
        // publisher's own error text.
        if (!result.ok)
            return fail(res, qs(result.error), 500);
        QJsonObject reply = ok();
        reply["files"] = result.files;
        reply["timestamp"] = double(result.timestamp);
        replyJson(res, reply);
    });
}

} // namespace sim
