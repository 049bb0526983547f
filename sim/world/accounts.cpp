/*
 * Fills a new world with its login accounts and notices. The vendor user is inserted first because
 * the row id it gets ties the attached subaccounts to it. Each seed row then becomes two records
 * that must agree: the platform's own account with a password hash, and the vendor's copy with the
 * same password sealed. Ids come from the caller's Rng, while passwords come from a separate
 * random source.
 */
#include "world/accounts.h"

#include "core/crypto.h"
#include "world/world.h"

namespace sim {

namespace {

// Fixed part of a platform account; the uid, the userweb, the photo name and the password are made
// while seeding.
struct AccountSeed
{
    int platform;
    const char *account;
    const char *nickname;
    int64_t balanceCents;
    int redPackets;
    int points;
    bool needsChallenge;
};

// Each row takes one draw from the Rng, so adding or removing a row shifts what later users of the
// same Rng get.
const AccountSeed accountSeeds[] = {
    {NetEase, "qingfeng2016@mira163.test", "清风徐来2016", 128800, 3, 0, false},
    {NetEase, "juzi_soda@mira163.test", "橘子汽水", 52000, 1, 0, false},
    {NetEase, "beipiao_aqiang@mira163.test", "北漂的阿强", 30000, 0, 0, true},
    {Yyg, "15800001111", "云购小能手", 35650, 0, 1280, false},
    {Yyg, "15800002222", "锦鲤附体", 8800, 0, 560, false},
    {Yyg, "yunlaoban88", "晴天娃娃88", 120000, 0, 3300, false},
};

// A password of 10 letters and digits from random bytes (not from the world's seed).
std::string randomPassword()
{
    // Leaves out characters that are easily misread, such as 0, O, 1, l and I. The 55 characters
    // are followed by a NUL, which the "- 1" below keeps out of the draw.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    for (int i = 0; i < 10; ++i)
        out += alphabet[randomU64() % (sizeof alphabet - 1)];
    return out;
}

} // namespace

void seedAccounts(Db &db, Rng &rng, SecretBox &secrets, const std::string &neteaseAvatarBase,
                  const std::string &yygFaceBase, int64_t nowMs)
{
    // The hash is taken over the MD5 hex of the demo password, so a check must put the password
    // through md5Hex first.
    db.run("INSERT INTO vendor_users(mobile, pwd_hash, nickname, qq, oauth_bound, created_ms) "
           "VALUES(?, ?, ?, ?, 1, ?)",
           std::string(demoMobile), hashPassword(md5Hex(demoPassword)), std::string("演示用户"),
           std::string("800123456"), nowMs);
    // Read before the loop, since the inserts there change the last row id.
    const int64_t vendorUser = db.lastInsertId();

    for (const AccountSeed &seed : accountSeeds) {
        const int64_t uid = seed.platform == NetEase ? rng.range(400000000, 499999999)
                                                     : rng.range(9000000, 9999999);
        // On NetEase both ids are the same; on the other platform userweb is derived, so uid
        // 9500000 gives 1028500000. Different uids keep different userwebs.
        const int64_t userweb = seed.platform == NetEase ? uid : 1000000000 + uid * 3;
        // The platform row keeps the bare file name, which accountByAvatar searches for, while the
        // vendor row gets the full URL.
        const std::string photo =
            std::to_string(uid) + (seed.platform == NetEase ? ".png" : ".jpg");
        const std::string avatarUrl = seed.platform == NetEase
                                          ? neteaseAvatarBase + "/avatar/" + photo
                                          : yygFaceBase + "/UserFace/160/" + photo;
        // The plain password lives only for this round of the loop: hashed for the platform,
        // sealed for the vendor, which needs to get it back.
        const std::string password = randomPassword();
        db.run("INSERT INTO platform_users(platform, uid, userweb, account, pwd_hash, nickname, "
               "avatar, balance_cents, red_packets, points, needs_challenge, is_bot) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
               seed.platform, uid, userweb, std::string(seed.account),
               hashPassword(password, HashCost::RandomSecret), std::string(seed.nickname), photo,
               seed.balanceCents, seed.redPackets, seed.points, seed.needsChallenge ? 1 : 0);
        db.run("INSERT INTO vendor_subaccounts(user_id, type, account, pwd_box, uid, nickname, "
               "avatar, userweb) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               vendorUser, seed.platform, std::string(seed.account), secrets.seal(password),
               std::to_string(uid), std::string(seed.nickname), avatarUrl, userweb);
    }
}

// Inserts without looking for existing notices, so it is meant to run once per database.
void seedNotices(Db &db)
{
    const struct
    {
        const char *title;
        int type;
        const char *body;
    } notices[] = {
        {"夺宝助手新版本上线，走势图支持最近30期", 1,
         "新版本的走势图可以查看最近10期、20期、30期的中奖位置分布。"},
        {"温馨提示：理性参与，量力而行", 1, "一元夺宝具有偶然性，请合理安排参与金额。"},
        {"系统通知：服务器将于今晚02:00维护30分钟", 2,
         "维护期间账号服务可能短暂不可用，请提前保存数据。"},
        {"自动购买规则使用说明", 1, "在走势图中点击“自动购买”，可以按已售人次设置卡位规则。"},
    };
    for (const auto &notice : notices)
        db.run("INSERT INTO notices(title, type, body) VALUES(?, ?, ?)", std::string(notice.title),
               notice.type, std::string(notice.body));
}

} // namespace sim
