/*
 * Answers the platform sites' questions about accounts, periods, purchases and draws, and carries
 * out a paid purchase. Database work runs inside store.locked, and results are handed back as
 * plain copies that no longer depend on a statement. Two row readers serve several queries by
 * column number, so a select list and its reader must change together. payAndBuy is the one
 * function here that changes data; it ties the shares and the charge into one transaction.
 */
#include "world/platform_ops.h"

#include "core/crypto.h"

namespace sim {

namespace {

// The column order is what accountWhere reads by number; callers append their WHERE clause. A
// missing account name or hash arrives as an empty string, not NULL.
const char *const accountColumns =
    "SELECT id, platform, uid, userweb, COALESCE(account, ''), nickname, avatar, "
    "COALESCE(pwd_hash, ''), balance_cents, red_packets, points, needs_challenge "
    "FROM platform_users ";

// Expects SQL that starts with accountColumns, with one argument per question mark in the same
// order. Only the first row is read, and no row gives nullopt.
template <class... Args>
std::optional<PlatformAccount> accountWhere(Store &store, const char *sql, const Args &...args)
{
    return store.locked([&](Db &db) -> std::optional<PlatformAccount> {
        Stmt s = db.prepare(sql);
        s.bindAll(args...);
        if (!s.step())
            return std::nullopt;
        PlatformAccount a;
        a.row = s.i64(0);
        a.platform = int(s.i64(1));
        a.uid = s.i64(2);
        a.userweb = s.i64(3);
        a.account = s.text(4);
        a.nickname = s.text(5);
        a.avatar = s.text(6);
        a.pwdHash = s.text(7);
        a.balanceCents = s.i64(8);
        a.redPackets = int(s.i64(9));
        a.points = s.i64(10);
        a.needsChallenge = s.i64(11) != 0;
        return a;
    });
}

// Reads the 14 columns that purchaseRecords and winRecords both select in this order. Columns 10
// and 11 differ in meaning between the two: shares and last purchase in one, the winner's count
// and the sell-out time in the other.
PeriodRecord recordFrom(Stmt &s)
{
    PeriodRecord r;
    r.goodsId = s.i64(0);
    r.goodsName = s.text(1);
    r.unit = int(s.i64(2));
    r.price = int(s.i64(3));
    r.period = s.i64(4);
    r.codeId = s.i64(5);
    r.total = int(s.i64(6));
    r.state = int(s.i64(7));
    r.luckyCode = s.i64(8);
    // A period without a draw time reports 0; likewise the winner fields below fall back to 0 and
    // an empty name when nobody has won yet.
    r.drawAtMs = s.isNull(9) ? 0 : s.i64(9);
    r.count = int(s.i64(10));
    r.lastBoughtMs = s.i64(11);
    r.winnerUid = s.isNull(12) ? 0 : s.i64(12);
    r.winnerName = s.isNull(13) ? std::string() : s.text(13);
    return r;
}

} // namespace

std::optional<PlatformAccount> accountByName(Store &store, int platform, const std::string &name)
{
    // The bot filter belongs to this lookup alone; the searches by uid, userweb and avatar below
    // find bots as well. The static string is built once, which also keeps c_str() valid.
    static const std::string sql =
        std::string(accountColumns) + "WHERE platform = ? AND account = ? AND is_bot = 0";
    return accountWhere(store, sql.c_str(), platform, name);
}

std::optional<PlatformAccount> accountByUid(Store &store, int platform, int64_t uid)
{
    static const std::string sql = std::string(accountColumns) + "WHERE platform = ? AND uid = ?";
    return accountWhere(store, sql.c_str(), platform, uid);
}

std::optional<PlatformAccount> accountByUserweb(Store &store, int platform, int64_t userweb)
{
    // Should several rows match, the lowest id wins, so repeated calls give the same account.
    static const std::string sql =
        std::string(accountColumns) + "WHERE platform = ? AND userweb = ? ORDER BY id LIMIT 1";
    return accountWhere(store, sql.c_str(), platform, userweb);
}

// `file` is the bare photo name as stored in the row, for instance "9500000.jpg", not a URL.
std::optional<PlatformAccount> accountByAvatar(Store &store, int platform, const std::string &file)
{
    static const std::string sql =
        std::string(accountColumns) + "WHERE platform = ? AND avatar = ? ORDER BY id LIMIT 1";
    return accountWhere(store, sql.c_str(), platform, file);
}

// Gives one record per period, not per purchase: buying 3 and then 5 shares of a period yields one
// record with count 8 and the later time. Both ends of the time range are included.
std::vector<PeriodRecord> purchaseRecords(Store &store, int64_t userRow, int64_t fromMs,
                                          int64_t toMs, int offset, int limit, int *totalOut)
{
    return store.locked([&](Db &db) {
        // Counts with the same filter but without limit and offset, so a caller can work out the
        // number of pages. Periods are counted once each, to match the grouping below.
        if (totalOut)
            *totalOut = int(db.scalar(0,
                                      "SELECT COUNT(DISTINCT period_id) FROM purchases WHERE "
                                      "user_id = ? AND bought_ms BETWEEN ? AND ?",
                                      userRow, fromMs, toMs));
        std::vector<PeriodRecord> out;
        // The LEFT JOIN keeps periods that have no winner yet. Ordering by id after the time gives
        // equal times a fixed order, so paging neither repeats nor skips a row because of a tie.
        Stmt s = db.prepare(
            "SELECT g.id, g.name, g.unit, g.price, p.period, p.code_id, p.total, p.state, "
            "p.lucky_code, p.draw_at_ms, b.n, b.last, w.uid, w.nickname "
            "FROM (SELECT period_id, SUM(count) AS n, MAX(bought_ms) AS last FROM purchases "
            "      WHERE user_id = ? AND bought_ms BETWEEN ? AND ? GROUP BY period_id) b "
            "JOIN periods p ON p.id = b.period_id JOIN goods g ON g.id = p.goods_id "
            "LEFT JOIN platform_users w ON w.id = p.winner_id "
            "ORDER BY b.last DESC, p.id DESC LIMIT ? OFFSET ?");
        // The values follow the order of the question marks: the limit comes before the offset,
        // the reverse of the parameter list.
        s.bindAll(userRow, fromMs, toMs, int64_t(limit), int64_t(offset));
        while (s.step())
            out.push_back(recordFrom(s));
        return out;
    });
}

// The time range applies to the draw, not to the purchase, and only periods in state 2 count. A
// plain JOIN on the winner is enough because the filter already names one.
std::vector<PeriodRecord> winRecords(Store &store, int64_t userRow, int64_t fromMs, int64_t toMs,
                                     int offset, int limit, int *totalOut)
{
    return store.locked([&](Db &db) {
        if (totalOut)
            *totalOut = int(db.scalar(0,
                                      "SELECT COUNT(*) FROM periods WHERE winner_id = ? AND "
                                      "state = 2 AND draw_at_ms BETWEEN ? AND ?",
                                      userRow, fromMs, toMs));
        std::vector<PeriodRecord> out;
        Stmt s = db.prepare(
            "SELECT g.id, g.name, g.unit, g.price, p.period, p.code_id, p.total, p.state, "
            "p.lucky_code, p.draw_at_ms, p.winner_count, p.soldout_ms, w.uid, w.nickname "
            "FROM periods p JOIN goods g ON g.id = p.goods_id "
            "JOIN platform_users w ON w.id = p.winner_id "
            "WHERE p.winner_id = ? AND p.state = 2 AND p.draw_at_ms BETWEEN ? AND ? "
            "ORDER BY p.draw_at_ms DESC, p.id DESC LIMIT ? OFFSET ?");
        s.bindAll(userRow, fromMs, toMs, int64_t(limit), int64_t(offset));
        while (s.step())
            out.push_back(recordFrom(s));
        return out;
    });
}

// Looks only within one platform, as the code id is matched together with it. The draw time is not
// read here, so drawAtMs keeps its default; lastClosedPeriod does fill it.
std::optional<PeriodInfo> periodByCodeId(Store &store, int platform, int64_t codeId)
{
    return store.locked([&](Db &db) -> std::optional<PeriodInfo> {
        Stmt s = db.prepare("SELECT id, goods_id, period, total, sold, state FROM periods "
                            "WHERE platform = ? AND code_id = ?");
        s.bindAll(platform, codeId);
        if (!s.step())
            return std::nullopt;
        PeriodInfo info;
        info.rowId = s.i64(0);
        info.goodsId = s.i64(1);
        info.platform = platform;
        info.period = s.i64(2);
        info.codeId = codeId;
        info.total = int(s.i64(3));
        info.sold = int(s.i64(4));
        info.state = int(s.i64(5));
        return info;
    });
}

// Takes the highest period number whose state is not 0, the value payAndBuy treats as open.
// `soldOutMs` may be null; it is written only when a period is found, with 0 if no sell-out time
// is stored.
std::optional<PeriodInfo> lastClosedPeriod(Store &store, int64_t goodsId, int64_t *soldOutMs)
{
    return store.locked([&](Db &db) -> std::optional<PeriodInfo> {
        Stmt s = db.prepare("SELECT id, platform, period, code_id, total, sold, state, "
                            "COALESCE(soldout_ms, 0), draw_at_ms FROM periods WHERE goods_id = ? "
                            "AND state <> 0 ORDER BY period DESC LIMIT 1");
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
        info.state = int(s.i64(6));
        if (soldOutMs)
            *soldOutMs = s.i64(7);
        info.drawAtMs = s.isNull(8) ? 0 : s.i64(8);
        return info;
    });
}

// Checks the order, trims it to the shares left, checks that the buyer can pay, takes the shares
// and then charges for them. Whatever stops it before the commit leaves neither shares nor charge
// behind, and `failure` tells why.
PaidPurchase payAndBuy(Store &store, World &world, int64_t userRow, int64_t goodsId, int count,
                       PayFrom from, int redPacketYuan)
{
    return store.locked([&](Db &db) {
        // One transaction for the shares and the charge: a failure anywhere (an early
        // return or an exception) rolls both back.
        Transaction tx(db);
        PaidPurchase paid;
        // A red packet can only go with payment from the balance; together with points it is
        // refused.
        if (count <= 0 || redPacketYuan < 0 || (redPacketYuan > 0 && from != PayFrom::Balance)) {
            paid.failure = PaidPurchase::Refused;
            return paid;
        }
        int unit = 1;
        {
            // Joins the goods with its open period, so no row means either unknown goods or
            // nothing on sale.
            Stmt g = db.prepare("SELECT g.unit, p.total - p.sold FROM goods g JOIN periods p ON "
                                "p.goods_id = g.id AND p.state = 0 WHERE g.id = ?");
            g.bind(1, goodsId);
            if (!g.step()) {
                paid.failure = PaidPurchase::NoPeriod;
                return paid;
            }
            unit = int(g.i64(0));
            // Trimmed before the price is worked out: someone asking for 50 shares with 20 left
            // needs the money for 20 only.
            count = std::min<int>(count, int(g.i64(1)));
        }
        int64_t balance = 0, points = 0, redPackets = 0;
        {
            Stmt a = db.prepare(
                "SELECT balance_cents, points, red_packets FROM platform_users WHERE id = ?");
            a.bind(1, userRow);
            if (!a.step()) {
                paid.failure = PaidPurchase::Refused;
                return paid;
            }
            balance = a.i64(0);
            points = a.i64(1);
            redPackets = a.i64(2);
        }
        // The buyer must own at least one packet; its value in yuan is the caller's to give, as
        // the row holds only a number of packets.
        if (redPacketYuan > 0 && redPackets < 1) {
            paid.failure = PaidPurchase::Refused;
            return paid;
        }
        // Five shares at unit 10 with a 3 yuan packet come to (50 - 3) * 100 = 4700. A packet
        // worth more than the shares gives 0, not a credit. The same figure serves as cents or as
        // points, so a yuan costs 100 points. Widening to int64_t before multiplying avoids int
        // overflow.
        const int64_t due = std::max<int64_t>(0, (int64_t(count) * unit - redPacketYuan) * 100);
        if ((from == PayFrom::Balance && balance < due) ||
            (from == PayFrom::Points && points < due)) {
            paid.failure = PaidPurchase::NotEnoughMoney;
            return paid;
        }
        // Uses the transaction opened above, so the shares it takes are rolled back if the charge
        // fails.
        paid.buy = world.buyWithinTransaction(db, userRow, goodsId, count);
        if (!paid.buy.ok) {
            paid.failure = PaidPurchase::NoPeriod;
            return paid;
        }
        // Worked out again from the count the purchase reports, so the charge follows the shares
        // really taken.
        const int64_t cost =
            std::max<int64_t>(0, (int64_t(paid.buy.count) * unit - redPacketYuan) * 100);
        if (from == PayFrom::Balance) {
            // One packet is used up whatever its value, in the same statement as the balance.
            db.run("UPDATE platform_users SET balance_cents = balance_cents - ?, red_packets = "
                   "red_packets - ? WHERE id = ?",
                   cost, int64_t(redPacketYuan > 0 ? 1 : 0), userRow);
            paid.chargedCents = cost;
            paid.usedRedPacket = redPacketYuan > 0;
        } else {
            db.run("UPDATE platform_users SET points = points - ? WHERE id = ?", cost, userRow);
            paid.chargedPoints = cost;
        }
        tx.commit();
        // Set after the commit, so a commit that throws cannot leave a result marked ok.
        paid.ok = true;
        return paid;
    });
}

// Totals for the accounts that are not bots; platform 0 takes in all platforms. Both queries run
// in one locked call, so balances and purchases are read together.
SeededMoney seededMoney(Store &store, int platform)
{
    return store.locked([&](Db &db) {
        SeededMoney m;
        Stmt a = db.prepare("SELECT COUNT(*), COALESCE(SUM(balance_cents), 0), "
                            "COALESCE(SUM(red_packets), 0), COALESCE(SUM(points), 0) FROM "
                            "platform_users WHERE is_bot = 0 AND (? = 0 OR platform = ?)");
        // The platform is bound twice, once for the "= 0" test that switches the filter off and
        // once for the comparison itself.
        a.bindAll(int64_t(platform), int64_t(platform));
        if (a.step()) {
            m.accounts = a.i64(0);
            m.balanceCents = a.i64(1);
            m.redPackets = a.i64(2);
            m.points = a.i64(3);
        }
        Stmt b =
            db.prepare("SELECT COALESCE(SUM(pu.count), 0), COALESCE(SUM(pu.count * g.unit), 0) "
                       "FROM purchases pu JOIN platform_users u ON u.id = pu.user_id JOIN "
                       "periods p ON p.id = pu.period_id JOIN goods g ON g.id = p.goods_id "
                       "WHERE u.is_bot = 0 AND (? = 0 OR u.platform = ?)");
        b.bindAll(int64_t(platform), int64_t(platform));
        if (b.step()) {
            m.shares = b.i64(0);
            // Shares at full price, in cents: 7 shares at unit 10 count as 7000. Red packets are
            // not deducted, and shares paid with points are included.
            m.spentCents = b.i64(1) * 100;
        }
        return m;
    });
}

// One entry per purchase row, without merging a buyer's purchases. The order is by position within
// the period, highest first, not by time.
std::vector<RecentBuy> recentBuys(Store &store, int64_t periodRow, int limit)
{
    return store.locked([&](Db &db) {
        std::vector<RecentBuy> out;
        Stmt s = db.prepare("SELECT u.nickname, u.uid, pu.count, pu.bought_ms FROM purchases pu "
                            "JOIN platform_users u ON u.id = pu.user_id WHERE pu.period_id = ? "
                            "ORDER BY pu.first_pos DESC LIMIT ?");
        s.bindAll(periodRow, int64_t(limit));
        while (s.step())
            out.push_back({s.text(0), s.i64(1), int(s.i64(2)), s.i64(3)});
        return out;
    });
}

std::vector<Goods> platformGoods(Store &store, int platform)
{
    return store.locked([&](Db &db) {
        std::vector<Goods> out;
        Stmt s = db.prepare("SELECT id, name, price, unit, total FROM goods WHERE platform = ? "
                            "ORDER BY id");
        s.bind(1, platform);
        while (s.step())
            out.push_back(
                {s.i64(0), platform, s.text(1), int(s.i64(2)), int(s.i64(3)), int(s.i64(4))});
        return out;
    });
}

// False for an unknown account, for one without a stored hash and for a wrong password alike, so
// the caller cannot tell these cases apart from the result.
bool passwordMatches(const std::optional<PlatformAccount> &account, const std::string &password)
{
    // Made from random bytes on the first call and kept. It gives the branch below something to
    // verify against, so a missing account also costs a hash check instead of returning at once.
    static const std::string unknownHash = hashPassword(randomHex(16));
    if (!account || account->pwdHash.empty()) {
        verifyPassword(unknownHash, password);
        return false;
    }
    return verifyPassword(account->pwdHash, password);
}

// Newest draws first, with the id deciding between equal times. Periods in state 2 appear only if
// their winner has a user row, since the join requires one.
std::vector<RecentDraw> recentDraws(Store &store, int platform, int limit)
{
    return store.locked([&](Db &db) {
        std::vector<RecentDraw> out;
        Stmt s = db.prepare(
            "SELECT p.goods_id, g.name, p.period, p.lucky_code, p.draw_at_ms, "
            "u.uid, u.userweb, u.nickname FROM periods p JOIN goods g ON g.id = p.goods_id "
            "JOIN platform_users u ON u.id = p.winner_id WHERE p.platform = ? AND "
            "p.state = 2 ORDER BY p.draw_at_ms DESC, p.id DESC LIMIT ?");
        s.bindAll(platform, int64_t(limit));
        while (s.step())
            out.push_back(
                {s.i64(0), s.text(1), s.i64(2), s.i64(3), s.i64(4), s.i64(5), s.i64(6), s.text(7)});
        return out;
    });
}

} // namespace sim
