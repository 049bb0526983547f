#pragma once

#include "core/store.h"
#include "world/world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Store access the platform sites need beyond the world's own operations: accounts with
// their money, purchase and win records, paid purchases.

struct PlatformAccount
{
    int64_t row = 0;
    int platform = 0;
    int64_t uid = 0;
    int64_t userweb = 0;
    std::string account; // empty for a simulated buyer
    std::string nickname;
    std::string avatar; // picture file name, "<uid>.png"
    std::string pwdHash;
    int64_t balanceCents = 0;
    int redPackets = 0;
    int64_t points = 0; // Yyg 福分
    bool needsChallenge = false;
};

std::optional<PlatformAccount> accountByName(Store &store, int platform, const std::string &name);
std::optional<PlatformAccount> accountByUid(Store &store, int platform, int64_t uid);
std::optional<PlatformAccount> accountByUserweb(Store &store, int platform, int64_t userweb);
std::optional<PlatformAccount> accountByAvatar(Store &store, int platform, const std::string &file);

// One period a user bought shares of, with the draw's outcome once known.
struct PeriodRecord
{
    int64_t goodsId = 0;
    std::string goodsName;
    int unit = 1;
    int price = 0;
    int64_t period = 0;
    int64_t codeId = 0;
    int total = 0;
    int state = 0; // PeriodState
    int64_t luckyCode = 0;
    int64_t drawAtMs = 0;
    int count = 0; // shares of this user (wins: the winner's shares)
    int64_t lastBoughtMs = 0;
    int64_t winnerUid = 0;
    std::string winnerName;
};

// Newest purchase first; `offset`/`limit` page through the periods bought between the two
// times. `totalOut` receives the number of such periods.
std::vector<PeriodRecord> purchaseRecords(Store &store, int64_t userRow, int64_t fromMs,
                                          int64_t toMs, int offset, int limit, int *totalOut);
// Periods the user won, newest draw first, drawn between the two times.
std::vector<PeriodRecord> winRecords(Store &store, int64_t userRow, int64_t fromMs, int64_t toMs,
                                     int offset, int limit, int *totalOut);

// The period a Yyg cart names by its code id.
std::optional<PeriodInfo> periodByCodeId(Store &store, int platform, int64_t codeId);
// The most recent period of a goods that sold out (being drawn or drawn), if any.
std::optional<PeriodInfo> lastClosedPeriod(Store &store, int64_t goodsId, int64_t *soldOutMs);

enum class PayFrom
{
    Balance,
    Points
};

struct PaidPurchase
{
    bool ok = false;
    enum Failure
    {
        None,
        NoPeriod,
        NotEnoughMoney,
        Refused
    } failure = None;
    BuyResult buy;
    int64_t chargedCents = 0; // balance paid
    int64_t chargedPoints = 0;
    bool usedRedPacket = false;
};

// Checks the account can pay for `count` shares of the goods' current period (its unit
// price in yuan per share, or 100 福分 per yuan), buys them in the world's draw and takes
// the money for the shares actually bought, all in one transaction: shares and charge
// commit together or not at all. A red packet
// (balance payments only) takes `redPacketYuan` off the price and is used up.
PaidPurchase payAndBuy(Store &store, World &world, int64_t userRow, int64_t goodsId, int count,
                       PayFrom from, int redPacketYuan = 0);

// What the seeded (non-simulated) accounts hold together: money left and shares bought at
// face value (shares x unit price, in cents). A purchase paid from the balance without a red
// packet moves cents from one to the other, so their sum stays put.
struct SeededMoney
{
    int64_t accounts = 0;
    int64_t balanceCents = 0;
    int64_t redPackets = 0;
    int64_t points = 0;
    int64_t shares = 0;
    int64_t spentCents = 0;
};
SeededMoney seededMoney(Store &store, int platform = 0);

struct RecentBuy
{
    std::string nickname;
    int64_t uid = 0;
    int count = 0;
    int64_t boughtMs = 0;
};

// The latest purchases of a period, newest first (the "参与记录" of a detail page).
std::vector<RecentBuy> recentBuys(Store &store, int64_t periodRow, int limit);

// Goods of one platform for the navigation blocks of the pages.
std::vector<Goods> platformGoods(Store &store, int platform);

// The account's password check; an unknown account costs the same slow hash, so that
// timing does not tell which names exist.
bool passwordMatches(const std::optional<PlatformAccount> &account, const std::string &password);

struct RecentDraw
{
    int64_t goodsId = 0;
    std::string goodsName;
    int64_t period = 0;
    int64_t luckyCode = 0;
    int64_t drawAtMs = 0;
    int64_t winnerUid = 0;
    int64_t winnerUserweb = 0;
    std::string winnerName;
};

// The platform's latest drawn periods, newest first (the "最新揭晓" blocks of the pages).
std::vector<RecentDraw> recentDraws(Store &store, int platform, int limit);

} // namespace sim
