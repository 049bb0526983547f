#pragma once

#include "core/clock.h"
#include "core/db.h"
#include "core/rng.h"
#include "core/store.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class SecretBox;

enum PlatformType
{
    NetEase = 1,
    Yyg = 2
};

struct Goods
{
    int64_t id = 0;
    int platform = 0;
    std::string name;
    int price = 0; // market value, yuan
    int unit = 1;  // yuan per share (NetEase "buyUnit")
    int total = 0; // shares per period
};

struct PeriodInfo
{
    int64_t rowId = 0;
    int64_t goodsId = 0;
    int platform = 0;
    int64_t period = 0;
    int64_t codeId = 0;
    int total = 0;
    int sold = 0;
    int state = 0; // 0 on sale, 1 being drawn, 2 drawn
    int luckyPos = 0;
    int64_t luckyCode = 0;
    int64_t drawAtMs = 0;
    int64_t winnerRow = 0;
    int64_t winnerUid = 0;
    int64_t winnerUserweb = 0;
    std::string winnerNickname;
    int winnerCount = 0;
};

enum PeriodState
{
    OnSale = 0,
    Drawing = 1,
    Drawn = 2
};

struct BuyResult
{
    bool ok = false;
    std::string error;
    int64_t periodRow = 0;
    int64_t period = 0;
    int firstPos = 0;
    int count = 0; // shares actually bought (the period's remainder at most)
};

struct RankEntry
{
    int64_t uid = 0;
    int64_t userweb = 0;
    std::string nickname;
    int wins = 0;
    int64_t amount = 0;
};

// Seeded platform account of the demo vendor user, as the store returns it.
struct SeededAccount
{
    int platform;
    std::string account;
    std::string password;
    std::string nickname;
    bool needsChallenge;
};

// The simulated world: goods, periods on sale, buyers, draws. All state lives in the
// store; methods lock it for their whole work.
class World
{
public:
    static constexpr int drawDelaySeconds = 45;
    static constexpr int historyPeriods = 31;

    World(Store &store, SimClock &clock);

    bool exists();
    uint64_t seed();
    // Builds a new world from `seed`: catalogue, buyers, a drawn history of every goods,
    // a period on sale, accounts of both platforms and the demo vendor user.
    void create(uint64_t seed, SecretBox &secrets, const std::string &neteaseAvatarBase,
                const std::string &yygFaceBase);

    // Moves the world to the clock's time: buyers buy, full periods wait and get drawn.
    void tick();

    std::optional<Goods> goods(int64_t id);
    std::vector<Goods> searchGoods(int platform, const std::string &text, int limit);
    // Newest first, periods being drawn included; empty optional for unknown goods.
    // `versionOut` receives the drawsVersion() the list was read at.
    std::optional<std::vector<PeriodInfo>> drawList(int platform, int64_t goodsId, int count,
                                                    uint64_t *versionOut = nullptr);
    // Grows whenever a draw list may change (a period sells out or is drawn, a new world),
    // so a reply built at one version stays right until the next.
    uint64_t drawsVersion() const { return drawsVersion_.load(); }
    std::optional<PeriodInfo> currentPeriod(int64_t goodsId);
    std::vector<RankEntry> ranking(int platform, int64_t sinceMs, bool byAmount, int from, int to);

    // A purchase in the current period of the goods; part of the same draws as the bots'.
    BuyResult buy(int64_t userRow, int64_t goodsId, int count);
    // The same inside the caller's transaction (store locked, transaction open), so that a
    // payment commits together with the shares or not at all.
    BuyResult buyWithinTransaction(Db &db, int64_t userRow, int64_t goodsId, int count);

    // Admin: fills the current period with simulated buyers only (seeded accounts never get
    // shares they did not pay for), `periods` times in a row;
    // with drawNow the filled periods are drawn at once. Returns the filled period rows.
    std::vector<int64_t> sellOut(int64_t goodsId, int periods, bool drawNow);
    int drawDueNow(); // draws every waiting period at once

    Rng &rng() { return rng_; }

private:
    void createCatalogue(Db &db, Rng &rng, int64_t nowMs);
    void createBots(Db &db, Rng &rng);
    void openPeriod(Db &db, Rng &rng, int64_t goodsId, int64_t startMs);
    BuyResult buyLocked(Db &db, int64_t userRow, int64_t goodsId, int count, int64_t atMs);
    // Buyers fill the current period; with `seededToo` the seeded accounts take part (the
    // world's history), otherwise simulated buyers alone.
    bool fillWithBots(Db &db, Rng &rng, int64_t goodsId, int64_t startMs, int64_t endMs,
                      bool seededToo);
    void markSoldOut(Db &db, int64_t periodRow, int64_t goodsId, int total, int64_t atMs);
    void draw(Db &db, Rng &rng, int64_t periodRow, int64_t atMs);
    int drawDue(Db &db, int64_t nowMs);
    int64_t randomBot(Db &db, Rng &rng, int platform);
    int chunkSize(Rng &rng, int remaining, int total);
    int64_t nextNeteasePeriod(Db &db);
    int64_t nextCodeId(Db &db);
    std::optional<PeriodInfo> currentLocked(Db &db, int64_t goodsId);
    const std::vector<int64_t> &seededBuyers(Db &db, int platform);
    void resetCaches();

    // Pace of one goods' buyers: shares owed since the last tick and the next chunk.
    struct GoodsPace
    {
        int64_t id;
        int platform;
        int total;
        int64_t fillSeconds;
        double budget;
        int pendingChunk;
    };

    Store &store_;
    SimClock &clock_;
    Rng rng_;
    int64_t lastTickMs_ = 0;
    std::atomic<uint64_t> drawsVersion_{1};
    std::vector<GoodsPace> goodsCache_;
    std::vector<int64_t> seeded_[3];
    bool seededLoaded_[3] = {false, false, false};
    int64_t botFirst_[3] = {0, 0, 0};
    int64_t botLast_[3] = {0, 0, 0};
};

} // namespace sim
