/*
 * Runs the simulated shops, where goods are sold in shares, period after period. A period goes
 * from state 0 (on sale) to 1 (sold out, waiting) to 2 (drawn): buyLocked or fillWithBots sells
 * shares, markSoldOut closes the period and opens the next, and drawDue later has draw pick the
 * winner. create builds the goods, users and past periods, after which tick moves the world on by
 * the clock. Work on the store, the random generator and the caches happens inside store_.locked,
 * and writes need a surrounding transaction, since one purchase touches several tables.
 */
#include "world/world.h"

#include "world/accounts.h"
#include "world/catalog.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace sim {

namespace {

constexpr int botsPerPlatform = 400;
constexpr int tickPeriodCap = 5; // periods one goods may fill in one tick

std::string metaText(Db &db, const char *key)
{
    Stmt s = db.prepare("SELECT value FROM meta WHERE key = ?");
    s.bind(1, std::string(key));
    return s.step() ? s.text(0) : std::string();
}

// Inserts the key or overwrites its value, so callers need not know whether it exists.
void setMeta(Db &db, const char *key, const std::string &value)
{
    db.run("INSERT INTO meta(key, value) VALUES(?, ?) "
           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
           std::string(key), value);
}

// A missing counter reads as 0, while a stored text that is not a number makes stoll throw.
int64_t metaCounter(Db &db, const char *key)
{
    const std::string text = metaText(db, key);
    return text.empty() ? 0 : std::stoll(text);
}

// Maps a share position from 1 to total to a code from 10000001 to 10000000 + total. With total
// 10, mul 3 and add 4, positions 1, 2 and 3 get 10000005, 10000008 and 10000001. No code occurs
// twice as long as mul and total have no common factor, which openPeriod ensures.
int64_t luckyCodeOf(int64_t pos, int total, int64_t mul, int64_t add)
{
    return 10000001 + ((pos - 1) * mul + add) % total;
}

} // namespace

World::World(Store &store, SimClock &clock) : store_(store), clock_(clock) {}

// The stored seed text marks a created world, so seed 0, stored as "0", counts too. seed() returns
// 0 in both cases and cannot tell them apart.
bool World::exists()
{
    return store_.locked([](Db &db) { return !metaText(db, "seed").empty(); });
}

uint64_t World::seed()
{
    return store_.locked([](Db &db) {
        const std::string text = metaText(db, "seed");
        return text.empty() ? 0ULL : std::stoull(text);
    });
}

// Builds the world in one transaction, so nothing is committed if a step throws. The steps share
// one generator, so an added, removed or moved random draw changes everything drawn after it, and
// the same seed then gives another world.
void World::create(uint64_t seed, SecretBox &secrets, const std::string &neteaseAvatarBase,
                   const std::string &yygFaceBase)
{
    store_.locked([&](Db &db) {
        Transaction tx(db);
        const int64_t now = clock_.nowMs();
        // Must come before new rows are written: cached goods, account lists and bot row ids would
        // otherwise still describe the previous world.
        resetCaches();
        rng_.reseed(seed);
        Rng &rng = rng_;
        setMeta(db, "seed", std::to_string(seed));
        setMeta(db, "created_ms", std::to_string(now));
        setMeta(db, "netease_next_period", std::to_string(305000000 + rng.range(0, 99999)));
        setMeta(db, "next_code_id", std::to_string(1000000 + rng.range(0, 99999)));
        createCatalogue(db, rng, now);
        createBots(db, rng);
        // Account passwords are random bytes, not drawn from the seed; everything else is.
        seedAccounts(db, rng, secrets, neteaseAvatarBase, yygFaceBase, now);
        seedNotices(db);

        // History: every goods fills and draws its periods one after the other, in the
        // same way the running world does, ending with a period on sale now.
        struct Plan
        {
            int64_t id;
            int64_t fillMs;
            int64_t currentStart;
            double fraction;
        };
        std::vector<Plan> plans;
        {
            Stmt s = db.prepare("SELECT id, fill_seconds FROM goods ORDER BY id");
            while (s.step()) {
                const int64_t fillMs = s.i64(1) * 1000;
                // How much of the current period has already passed, below 0.9 so that it is still
                // on sale. With 200 s to fill and 0.5, the period began 100 s ago.
                const double fraction = rng.unit() * 0.9;
                plans.push_back(
                    {s.i64(0), fillMs, now - int64_t(fraction * double(fillMs)), fraction});
            }
        }
        // Opens the oldest period, historyPeriods fill times before the current one. Each fill
        // below opens its successor at its own end, so after the last round an empty period that
        // began at currentStart is on sale.
        for (const Plan &plan : plans)
            openPeriod(db, rng, plan.id, plan.currentStart - int64_t(historyPeriods) * plan.fillMs);
        // The goods advance together, one period per round, so the numbers that NetEase goods take
        // from their shared counter interleave. drawDue leaves a period waiting if its draw time
        // is still ahead of now.
        for (int j = 0; j < historyPeriods; ++j) {
            for (const Plan &plan : plans) {
                const int64_t start = plan.currentStart - int64_t(historyPeriods - j) * plan.fillMs;
                fillWithBots(db, rng, plan.id, start, start + plan.fillMs, true);
            }
            drawDue(db, now);
        }
        for (const Plan &plan : plans) {
            const int total = int(db.scalar(
                0, "SELECT total FROM periods WHERE goods_id = ? AND state = 0", plan.id));
            const int platform =
                int(db.scalar(0, "SELECT platform FROM goods WHERE id = ?", plan.id));
            // Always below total, so this loop never sells the current period out.
            const int target = int(plan.fraction * total);
            int sold = 0;
            int64_t at = plan.currentStart;
            // Milliseconds per share, so that the purchases spread over the time already passed.
            // For 50 shares in 100 s it is 100000 / 51 = 1960 ms, and a purchase of 5 moves the
            // time on by 9.8 s.
            const int64_t step = std::max<int64_t>(1, (now - plan.currentStart) / (target + 1));
            while (sold < target) {
                const int chunk = std::min(chunkSize(rng, total - sold, total), target - sold);
                buyLocked(db, randomBot(db, rng, platform), plan.id, chunk, at);
                sold += chunk;
                at = std::min(now, at + step * chunk);
            }
        }
        tx.commit();
    });
    // Makes the next tick only note its time instead of selling for the span since the last one.
    lastTickMs_ = 0;
}

// The version goes up because draw lists read earlier no longer hold. The arrays are indexed by
// the platform number itself.
void World::resetCaches()
{
    ++drawsVersion_;
    goodsCache_.clear();
    for (int p = 0; p < 3; ++p) {
        seeded_[p].clear();
        seededLoaded_[p] = false;
        botFirst_[p] = botLast_[p] = 0;
    }
}

void World::createCatalogue(Db &db, Rng &rng, int64_t nowMs)
{
    (void)nowMs;
    const auto &items = catalogItems();
    for (int platform : {int(NetEase), int(Yyg)}) {
        std::vector<size_t> order(items.size());
        // Shuffles all indices, keeps 26 and sorts them back into catalogue order, so each
        // platform gets its own random choice. The catalogue needs at least 26 items, because
        // resize would fill a shorter list with index 0.
        std::iota(order.begin(), order.end(), 0);
        for (size_t i = order.size() - 1; i > 0; --i)
            std::swap(order[i], order[rng.below(i + 1)]);
        order.resize(26);
        std::sort(order.begin(), order.end());
        std::set<int64_t> used;
        for (size_t index : order) {
            const CatalogItem &item = items[index];
            int64_t id;
            do {
                // Draws again until the id is new. `used` covers one platform only, which is
                // enough because the two ranges do not overlap.
                id = platform == NetEase ? rng.range(100, 2999) : rng.range(20000, 29999);
            } while (!used.insert(id).second);
            // About one in three NetEase goods priced at 1000 or more is sold in shares of 10.
            const int unit =
                platform == NetEase && item.price >= 1000 && rng.below(3) == 0 ? 10 : 1;
            // Rounds up so that the shares cover the price: 5288 at unit 10 gives 529 shares.
            const int total = (item.price + unit - 1) / unit;
            // Larger goods take longer to fill, within limits. 529 shares give 90 + 35 = 125 s,
            // which the random factor spreads to about 87 to 162 s.
            const int fill = int(std::clamp(90 + total / 15, 90, 600) * (0.7 + 0.6 * rng.unit()));
            db.run("INSERT INTO goods(id, platform, name, price, unit, total, fill_seconds, "
                   "next_period) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                   id, platform, std::string(item.name), item.price, unit, total, fill,
                   platform == Yyg ? rng.range(60, 2400) : int64_t(0));
        }
    }
}

void World::createBots(Db &db, Rng &rng)
{
    for (int platform : {int(NetEase), int(Yyg)}) {
        const int64_t uidBase = platform == NetEase ? 20000000 : 3000000;
        const int64_t uidStep = platform == NetEase ? 700000 : 15000;
        for (int i = 0; i < botsPerPlatform; ++i) {
            // Each bot draws its uid from a slot of its own, so uids are unique and rise with i.
            // On Yyg bot 2 gets one from 3030000 to 3044999.
            const int64_t uid = uidBase + i * uidStep + rng.range(0, uidStep - 1);
            // Each uid owns three consecutive numbers, so the values stay unique: uid 3030000
            // gives 1009090000 to 1009090002.
            const int64_t userweb =
                platform == NetEase ? uid : 1000000000 + uid * 3 + rng.range(0, 2);
            db.run("INSERT INTO platform_users(platform, uid, userweb, nickname, avatar, is_bot) "
                   "VALUES(?, ?, ?, ?, ?, 1)",
                   platform, uid, userweb, makeNickname(rng), std::to_string(uid) + ".jpg");
        }
    }
}

int64_t World::randomBot(Db &db, Rng &rng, int platform)
{
    // The bots of a platform were inserted as one run of row ids.
    if (botLast_[platform] == 0) {
        botFirst_[platform] = db.scalar(
            0, "SELECT MIN(id) FROM platform_users WHERE platform = ? AND is_bot = 1", platform);
        botLast_[platform] = db.scalar(
            0, "SELECT MAX(id) FROM platform_users WHERE platform = ? AND is_bot = 1", platform);
    }
    const int64_t first = botFirst_[platform];
    // Takes any id between the first and last bot without looking it up, so a row of another kind
    // inside that run, or a deleted bot, would yield a wrong buyer.
    return first + int64_t(rng.below(uint64_t(botLast_[platform] - first + 1)));
}

// Picks a purchase size: 55% are 1 to 5 shares, 25% 6 to 20, 12% 21 to 100 and 8% 101 to 500. One
// purchase takes at most a quarter of the period, so 50 of 200, and no more than remain. The
// result is at least 1 even when nothing remains, so callers must ask only while shares are left.
int World::chunkSize(Rng &rng, int remaining, int total)
{
    const uint64_t kind = rng.below(100);
    int size;
    if (kind < 55)
        size = int(rng.range(1, 5));
    else if (kind < 80)
        size = int(rng.range(6, 20));
    else if (kind < 92)
        size = int(rng.range(21, 100));
    else
        size = int(rng.range(101, 500));
    size = std::min(size, std::max(1, total / 4));
    return std::max(1, std::min(size, remaining));
}

// Reads the counter and stores the next value. The caller's lock keeps two periods from getting
// the same number, and the caller's transaction takes the step back if the period is not
// committed.
int64_t World::nextNeteasePeriod(Db &db)
{
    const int64_t value = metaCounter(db, "netease_next_period");
    setMeta(db, "netease_next_period", std::to_string(value + 1));
    return value;
}

int64_t World::nextCodeId(Db &db)
{
    const int64_t value = metaCounter(db, "next_code_id");
    setMeta(db, "next_code_id", std::to_string(value + 1));
    return value;
}

// Puts a new period of the goods on sale. The previous one must have left state 0 by then, because
// the lookups expect a single row in that state per goods.
void World::openPeriod(Db &db, Rng &rng, int64_t goodsId, int64_t startMs)
{
    Stmt g = db.prepare("SELECT platform, total, next_period FROM goods WHERE id = ?");
    g.bind(1, goodsId);
    if (!g.step())
        throw SqlError("no goods " + std::to_string(goodsId));
    const int platform = int(g.i64(0));
    const int total = int(g.i64(1));
    const int64_t yygPeriod = g.i64(2);
    int64_t period;
    // NetEase numbers run across all its goods, while each Yyg goods counts its own periods in its
    // row.
    if (platform == NetEase) {
        period = nextNeteasePeriod(db);
    } else {
        period = yygPeriod;
        db.run("UPDATE goods SET next_period = next_period + 1 WHERE id = ?", goodsId);
    }
    // Codes are handed out in a shuffled order: code(pos) = 10000001 + ((pos-1)*mul+add) mod total.
    int64_t mul = 1;
    if (total > 1) {
        // Draws until mul shares no factor with total; for total 10 that leaves 1, 3, 7 and 9. The
        // loop can end for any total because 1 always qualifies.
        do {
            mul = rng.range(1, total);
        } while (std::gcd(mul, int64_t(total)) != 1);
    }
    const int64_t add = rng.range(0, total - 1);
    db.run("INSERT INTO periods(platform, goods_id, period, code_id, total, started_ms, code_mul, "
           "code_add) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
           platform, goodsId, period, nextCodeId(db), total, startMs, mul, add);
}

// Sells up to `count` shares of the period on sale and reports how many were really bought.
// Refusals come back in result.error before anything is written. The caller holds the store lock
// and an open transaction.
BuyResult World::buyLocked(Db &db, int64_t userRow, int64_t goodsId, int count, int64_t atMs)
{
    BuyResult result;
    if (count <= 0) {
        result.error = "count must be positive";
        return result;
    }
    Stmt p = db.prepare("SELECT id, period, total, sold, platform FROM periods "
                        "WHERE goods_id = ? AND state = 0");
    p.bind(1, goodsId);
    if (!p.step()) {
        result.error = "no period on sale";
        return result;
    }
    const int64_t row = p.i64(0);
    const int64_t period = p.i64(1);
    const int total = int(p.i64(2));
    const int sold = int(p.i64(3));
    const int platform = int(p.i64(4));
    const int64_t userPlatform =
        db.scalar(0, "SELECT platform FROM platform_users WHERE id = ?", userRow);
    if (userPlatform != platform) {
        result.error = "buyer and goods are on different platforms";
        return result;
    }
    // Cuts the purchase to what is left: with 90 of 100 sold, a request for 25 gets positions 91
    // to 100 and closes the period. The rest is not carried over into the next one.
    const int n = std::min(count, total - sold);
    db.run("INSERT INTO purchases(period_id, user_id, first_pos, count, bought_ms) "
           "VALUES(?, ?, ?, ?, ?)",
           row, userRow, sold + 1, n, atMs);
    if (sold + n == total)
        markSoldOut(db, row, goodsId, total, atMs);
    else
        db.run("UPDATE periods SET sold = sold + ? WHERE id = ?", n, row);
    result.ok = true;
    result.periodRow = row;
    result.period = period;
    result.firstPos = sold + 1;
    result.count = n;
    return result;
}

// Sells everything left in the period on sale and closes it, or returns false if there is none.
// Only purchases are written on the way, since markSoldOut sets the sold count once at the end.
// Without seededToo the buyers are bots only.
bool World::fillWithBots(Db &db, Rng &rng, int64_t goodsId, int64_t startMs, int64_t endMs,
                         bool seededToo)
{
    Stmt p = db.prepare("SELECT id, total, sold, platform FROM periods "
                        "WHERE goods_id = ? AND state = 0");
    p.bind(1, goodsId);
    if (!p.step())
        return false;
    const int64_t row = p.i64(0);
    const int total = int(p.i64(1));
    const int firstFree = int(p.i64(2));
    const int platform = int(p.i64(3));
    const std::vector<int64_t> regulars =
        seededToo ? seededBuyers(db, platform) : std::vector<int64_t>();
    // Seeded accounts take part too, more in small periods, so that they own purchase
    // records and, by the same draws as everybody, some wins.
    const uint64_t regularOdds = total <= 100 ? 15 : 60;
    int sold = firstFree;
    while (sold < total) {
        int chunk = chunkSize(rng, total - sold, total);
        int64_t buyer;
        if (!regulars.empty() && rng.below(regularOdds) == 0) {
            buyer = regulars[rng.below(regulars.size())];
            // In small periods a seeded account takes at least a tenth: of 100 shares, a chunk of
            // 2 becomes 10, unless fewer are left.
            if (total <= 100)
                chunk = std::min(total - sold, std::max(chunk, total / 10));
        } else {
            buyer = randomBot(db, rng, platform);
        }
        // The time follows the share count: over 200 s, the purchase that reaches 25 of 100 shares
        // falls at 50 s. The last one lands exactly on endMs.
        const int64_t at = startMs + (endMs - startMs) * (sold + chunk) / total;
        db.run("INSERT INTO purchases(period_id, user_id, first_pos, count, bought_ms) "
               "VALUES(?, ?, ?, ?, ?)",
               row, buyer, sold + 1, chunk, at);
        sold += chunk;
    }
    markSoldOut(db, row, goodsId, total, endMs);
    return true;
}

// Closes the period, sets its draw time and opens the next one at the same moment. The update has
// to come first, or two periods of the goods would be on sale at once.
void World::markSoldOut(Db &db, int64_t periodRow, int64_t goodsId, int total, int64_t atMs)
{
    ++drawsVersion_;
    db.run("UPDATE periods SET sold = ?, state = 1, soldout_ms = ?, draw_at_ms = ? WHERE id = ?",
           total, atMs, atMs + int64_t(drawDelaySeconds) * 1000, periodRow);
    openPeriod(db, rng_, goodsId, atMs);
}

// The flag is kept apart from the list because a platform may have no seeded accounts. An account
// added after loading shows up only after resetCaches.
const std::vector<int64_t> &World::seededBuyers(Db &db, int platform)
{
    auto &list = seeded_[platform];
    if (!seededLoaded_[platform]) {
        Stmt s = db.prepare("SELECT id FROM platform_users WHERE platform = ? AND is_bot = 0 "
                            "ORDER BY id");
        s.bind(1, platform);
        while (s.step())
            list.push_back(s.i64(0));
        seededLoaded_[platform] = true;
    }
    return list;
}

// Picks a random share position and makes its buyer the winner. The state condition turns a second
// call for the same period into a no-op, so a winner cannot be replaced.
void World::draw(Db &db, Rng &rng, int64_t periodRow, int64_t atMs)
{
    Stmt p = db.prepare("SELECT total, code_mul, code_add FROM periods WHERE id = ? AND state = 1");
    p.bind(1, periodRow);
    if (!p.step())
        return;
    const int total = int(p.i64(0));
    const int64_t mul = p.i64(1);
    const int64_t add = p.i64(2);
    const int64_t pos = 1 + int64_t(rng.below(uint64_t(total)));
    // Finds the purchase whose range covers the position: first_pos 21 with count 5 covers 21 to
    // 25. This works only if the purchases fill the period without gaps or overlaps, so a missing
    // owner throws and the caller does not commit.
    const int64_t winner = db.scalar(0,
                                     "SELECT user_id FROM purchases WHERE period_id = ? AND "
                                     "first_pos <= ? AND first_pos + count > ?",
                                     periodRow, pos, pos);
    if (winner == 0)
        throw SqlError("period " + std::to_string(periodRow) + " has no owner of share " +
                       std::to_string(pos));
    ++drawsVersion_;
    // Adds up all purchases of the winner in this period, not just the one that was hit.
    const int64_t winnerCount =
        db.scalar(0, "SELECT SUM(count) FROM purchases WHERE period_id = ? AND user_id = ?",
                  periodRow, winner);
    // The draw time is written again because sellOut draws before the planned time.
    db.run("UPDATE periods SET state = 2, lucky_pos = ?, lucky_code = ?, winner_id = ?, "
           "winner_count = ?, draw_at_ms = ? WHERE id = ?",
           pos, luckyCodeOf(pos, total, mul, add), winner, winnerCount, atMs, periodRow);
}

int World::drawDue(Db &db, int64_t nowMs)
{
    // The due periods are collected first, because draw changes the state this query selects by.
    // The sort by time and id also fixes the order in which they use the generator.
    std::vector<std::pair<int64_t, int64_t>> due;
    {
        Stmt s = db.prepare("SELECT id, draw_at_ms FROM periods WHERE state = 1 AND "
                            "draw_at_ms <= ? ORDER BY draw_at_ms, id");
        s.bind(1, nowMs);
        while (s.step())
            due.emplace_back(s.i64(0), s.i64(1));
    }
    for (const auto &entry : due)
        draw(db, rng_, entry.first, entry.second);
    return int(due.size());
}

void World::tick()
{
    store_.locked([&](Db &db) {
        const int64_t now = clock_.nowMs();
        // The first tick, or one after the clock went back, only sets the starting point and sells
        // nothing.
        if (lastTickMs_ == 0 || now < lastTickMs_) {
            lastTickMs_ = now;
            return;
        }
        const int64_t dt = now - lastTickMs_;
        lastTickMs_ = now;
        if (dt == 0)
            return;
        if (goodsCache_.empty()) {
            Stmt s = db.prepare("SELECT id, platform, total, fill_seconds FROM goods ORDER BY id");
            while (s.step())
                goodsCache_.push_back({s.i64(0), int(s.i64(1)), int(s.i64(2)), s.i64(3), 0.0, 0});
        }
        Transaction tx(db);
        for (GoodsPace &g : goodsCache_) {
            // Shares the bots may buy by now, with fractions carried over. 600 shares with a fill
            // time of 300 s earn 2 per second.
            g.budget += double(g.total) * double(dt) / double(g.fillSeconds * 1000);
            int filled = 0;
            while (filled < tickPeriodCap) {
                const auto current = currentLocked(db, g.id);
                if (!current)
                    break;
                // The size of the next purchase is drawn once and kept until the budget covers it.
                // Drawing again on each tick would favour small purchases, as those fit the budget
                // sooner.
                if (g.pendingChunk == 0)
                    g.pendingChunk =
                        chunkSize(rng_, current->total - current->sold, current->total);
                // Somebody else may have bought since the size was drawn, so it is cut to what is
                // left.
                g.pendingChunk = std::min(g.pendingChunk, current->total - current->sold);
                if (g.budget < g.pendingChunk)
                    break;
                const BuyResult r =
                    buyLocked(db, randomBot(db, rng_, g.platform), g.id, g.pendingChunk, now);
                if (!r.ok)
                    break;
                g.budget -= g.pendingChunk;
                g.pendingChunk = 0;
                // `current` was read before the purchase, so its sold count plus the bought shares
                // tells whether this one closed the period.
                if (current->sold + r.count == current->total)
                    ++filled;
            }
            if (filled == tickPeriodCap)
                g.budget = 0; // far behind (a huge speed): skip rather than flood the store
        }
        drawDue(db, now);
        tx.commit();
    });
}

// Reads the period on sale; the caller holds the store lock. Draw and winner fields keep their
// defaults.
std::optional<PeriodInfo> World::currentLocked(Db &db, int64_t goodsId)
{
    Stmt s = db.prepare("SELECT id, platform, period, code_id, total, sold FROM periods "
                        "WHERE goods_id = ? AND state = 0");
    s.bind(1, goodsId);
    if (!s.step())
        return std::nullopt;
    PeriodInfo info;
    info.rowId = s.i64(0);
    info.goodsId = goodsId;
    info.platform = int(s.i64(1));
    info.period = s.i64(2);
    info.codeId = s.i64(3);
    info.total = int(s.i64(4));
    info.sold = int(s.i64(5));
    return info;
}

std::optional<PeriodInfo> World::currentPeriod(int64_t goodsId)
{
    return store_.locked([&](Db &db) { return currentLocked(db, goodsId); });
}

std::optional<Goods> World::goods(int64_t id)
{
    return store_.locked([&](Db &db) -> std::optional<Goods> {
        Stmt s = db.prepare("SELECT platform, name, price, unit, total FROM goods WHERE id = ?");
        s.bind(1, id);
        if (!s.step())
            return std::nullopt;
        return Goods{id, int(s.i64(0)), s.text(1), int(s.i64(2)), int(s.i64(3)), int(s.i64(4))};
    });
}

std::vector<Goods> World::searchGoods(int platform, const std::string &text, int limit)
{
    return store_.locked([&](Db &db) {
        std::vector<Goods> out;
        // instr() keeps the typed text out of any LIKE pattern.
        Stmt s = db.prepare("SELECT id, name, price, unit, total FROM goods WHERE platform = ? "
                            "AND instr(lower(name), lower(?)) > 0 ORDER BY id LIMIT ?");
        s.bindAll(platform, text, limit);
        while (s.step())
            out.push_back(
                {s.i64(0), platform, s.text(1), int(s.i64(2)), int(s.i64(3)), int(s.i64(4))});
        return out;
    });
}

// Lists the closed periods of a goods, highest period number first. A goods that is not on this
// platform gives nullopt, while one without closed periods gives an empty list. The version is
// read under the same lock as the rows, so the two belong together.
std::optional<std::vector<PeriodInfo>> World::drawList(int platform, int64_t goodsId, int count,
                                                       uint64_t *versionOut)
{
    return store_.locked([&](Db &db) -> std::optional<std::vector<PeriodInfo>> {
        // Every change of the version happens under the store lock.
        if (versionOut)
            *versionOut = drawsVersion_.load();
        if (db.scalar(0, "SELECT COUNT(*) FROM goods WHERE id = ? AND platform = ?", goodsId,
                      platform) == 0)
            return std::nullopt;
        std::vector<PeriodInfo> out;
        // The LEFT JOIN keeps sold-out periods that are not drawn yet and so have no winner.
        Stmt s = db.prepare(
            "SELECT p.id, p.period, p.code_id, p.total, p.sold, p.state, p.lucky_pos, "
            "p.lucky_code, p.draw_at_ms, p.winner_count, u.id, u.uid, u.userweb, u.nickname "
            "FROM periods p LEFT JOIN platform_users u ON u.id = p.winner_id "
            "WHERE p.goods_id = ? AND p.state <> 0 ORDER BY p.period DESC LIMIT ?");
        s.bindAll(goodsId, count);
        while (s.step()) {
            PeriodInfo info;
            info.rowId = s.i64(0);
            info.goodsId = goodsId;
            info.platform = platform;
            info.period = s.i64(1);
            info.codeId = s.i64(2);
            info.total = int(s.i64(3));
            info.sold = int(s.i64(4));
            info.state = int(s.i64(5));
            info.luckyPos = int(s.i64(6));
            info.luckyCode = s.i64(7);
            info.drawAtMs = s.i64(8);
            info.winnerCount = int(s.i64(9));
            info.winnerRow = s.isNull(10) ? 0 : s.i64(10);
            info.winnerUid = s.i64(11);
            info.winnerUserweb = s.i64(12);
            info.winnerNickname = s.text(13);
            out.push_back(std::move(info));
        }
        return out;
    });
}

std::vector<RankEntry> World::ranking(int platform, int64_t sinceMs, bool byAmount, int from,
                                      int to)
{
    return store_.locked([&](Db &db) {
        std::vector<RankEntry> out;
        // The sort order cannot be a bound parameter, hence two full statements. The uid comes
        // last so that ties keep a fixed order from page to page. The amount is the price of the
        // goods won, not what the winner paid.
        const char *byAmountSql =
            "SELECT u.uid, u.userweb, u.nickname, COUNT(*) AS wins, SUM(g.price) AS amount "
            "FROM periods p JOIN platform_users u ON u.id = p.winner_id "
            "JOIN goods g ON g.id = p.goods_id WHERE p.platform = ? AND p.state = 2 "
            "AND p.draw_at_ms >= ? GROUP BY u.id ORDER BY amount DESC, wins DESC, u.uid "
            "LIMIT ? OFFSET ?";
        const char *byWinsSql =
            "SELECT u.uid, u.userweb, u.nickname, COUNT(*) AS wins, SUM(g.price) AS amount "
            "FROM periods p JOIN platform_users u ON u.id = p.winner_id "
            "JOIN goods g ON g.id = p.goods_id WHERE p.platform = ? AND p.state = 2 "
            "AND p.draw_at_ms >= ? GROUP BY u.id ORDER BY wins DESC, amount DESC, u.uid "
            "LIMIT ? OFFSET ?";
        Stmt s = db.prepare(byAmount ? byAmountSql : byWinsSql);
        // `from` and `to` are ranks counted from 1, both included: 11 to 20 becomes LIMIT 10
        // OFFSET 10.
        s.bindAll(platform, sinceMs, int64_t(to - from + 1), int64_t(from - 1));
        while (s.step())
            out.push_back({s.i64(0), s.i64(1), s.text(2), int(s.i64(3)), s.i64(4)});
        return out;
    });
}

BuyResult World::buy(int64_t userRow, int64_t goodsId, int count)
{
    return store_.locked([&](Db &db) {
        Transaction tx(db);
        BuyResult r = buyWithinTransaction(db, userRow, goodsId, count);
        // A refused purchase leaves without a commit.
        if (r.ok)
            tx.commit();
        return r;
    });
}

// For callers that add writes of their own and commit them together with the purchase. buy() calls
// this while already holding the lock, so store_.locked has to allow nesting on the same thread.
BuyResult World::buyWithinTransaction(Db &db, int64_t userRow, int64_t goodsId, int count)
{
    return store_.locked(
        [&](Db &) { return buyLocked(db, userRow, goodsId, count, clock_.nowMs()); });
}

// Fills up to `periods` periods in a row, each round taking the one that the previous round
// opened, and returns their row ids. Start and end are both now, so the purchases carry the same
// time. Without drawNow the periods wait for their normal draw time.
std::vector<int64_t> World::sellOut(int64_t goodsId, int periods, bool drawNow)
{
    return store_.locked([&](Db &db) {
        std::vector<int64_t> rows;
        Transaction tx(db);
        const int64_t now = clock_.nowMs();
        for (int i = 0; i < periods; ++i) {
            const auto current = currentLocked(db, goodsId);
            if (!current)
                break;
            if (!fillWithBots(db, rng_, goodsId, now, now, false))
                break;
            rows.push_back(current->rowId);
            if (drawNow)
                draw(db, rng_, current->rowId, now);
        }
        tx.commit();
        return rows;
    });
}

int World::drawDueNow()
{
    return store_.locked([&](Db &db) {
        Transaction tx(db);
        // Pulls each waiting draw forward to now, so that drawDue finds them all due and, the
        // times being equal, draws them by row id.
        db.run("UPDATE periods SET draw_at_ms = ? WHERE state = 1", clock_.nowMs());
        const int n = drawDue(db, clock_.nowMs());
        tx.commit();
        return n;
    });
}

} // namespace sim
