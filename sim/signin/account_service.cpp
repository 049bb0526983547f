// The vendor's account service on port 60080: login, the sub-account list, registration
// and password reset by SMS code, and (same listener) the sale-price store act=rec.
#include "core/context.h"
#include "core/http_util.h"
#include "core/log.h"
#include "signin/session.h"
#include "signin/vendor_sites.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace sim {

// Answers form requests on one listener by matching the act field against a table of handlers,
// each taking the shared context and parsed fields and returning a JSON reply. Login trades a
// mobile number and password digest for a token, and the sub-account handlers resolve that token
// to a user id that limits the rows they touch. A code must be requested first, because
// registration and password reset use it up in the same transaction that changes the user. The
// handlers defined here reach the database only inside ctx.store->locked, with password hashing
// kept outside. Failed logins are counted in process memory, so a restart forgets them.
QJsonObject handleSalePrice(SimContext &ctx, const FormFields &fields); // sale_price.cpp

namespace {

// The refusal text in sendCode names 60 seconds too, so change both together.
constexpr int64_t smsIntervalMs = 60 * 1000;
constexpr int64_t smsLifetimeMs = 10 * 60 * 1000;
// Counts codes sent in the last rolling hour of simulated time, whether or not they were used.
constexpr int smsPerHour = 5;
// The fifth wrong guess retires a code; four wrong guesses still leave it usable.
constexpr int smsAttempts = 5;
// Per vendor user, with both account types counted together.
constexpr int maxSubAccounts = 200;

// Accepts exactly eleven ASCII digits starting with 1, so a number that passes can go into log
// lines without carrying line breaks or other text.
bool isMobile(const std::string &text)
{
    if (text.size() != 11 || text[0] != '1')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The client sends the lower-case hex MD5 of the password; anything else is refused.
bool isDigest(const std::string &text)
{
    // Upper-case hex passes as well, so callers fold the digest with lower() before hashing or
    // checking; both spellings must lead to the same stored hash.
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The limit counts bytes, not characters: a Chinese character usually takes three bytes in UTF-8,
// so a 64-byte nickname holds about 21 of them. Empty text passes, and callers that need a value
// test for that themselves.
bool shortText(const std::string &text, size_t max)
{
    return text.size() <= max && isValidUtf8(text);
}

// Wrong passwords for one mobile number: the first few are answered as they come,
// then each further try must wait twice as long as the last (up to a minute), so a
// guesser gets a few tries a minute and each costs a password check. A quiet quarter
// of an hour, or the right password, starts the count again.
class LoginBackoff
{
public:
    static constexpr int freeFailures = 3;
    static constexpr int64_t maxDelayMs = 60 * 1000;
    static constexpr int64_t forgetAfterMs = 15 * 60 * 1000;
    // Reaching this size triggers a clean-up before the next failure is recorded, which bounds the
    // map's memory.
    static constexpr size_t maxRecords = 10000;

    // Only reads the record: a refused try is not counted and does not push the wait further out.
    // Login calls this before the password check, then failed() or succeeded() after it.
    bool mayTry(const std::string &mobile, int64_t now)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(mobile);
        return it == records_.end() || now >= it->second.notBeforeMs;
    }

    void failed(const std::string &mobile, int64_t now)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This has to come before the lookup below, since the clean-up may erase records and would
        // leave the reference dangling.
        if (records_.size() >= maxRecords)
            forgetQuiet(now);
        Record &record = records_[mobile];
        // A new record has lastMs 0 and is simply reset to the same empty state. An old one whose
        // last failure is over 15 minutes back restarts, so this failure counts as its first.
        if (now - record.lastMs > forgetAfterMs)
            record = Record();
        ++record.failures;
        record.lastMs = now;
        if (record.failures >= freeFailures) {
            // The third failure gives 0 doublings and a 1 s wait, the fourth 2 s, the eighth 32 s;
            // the ninth would give 64 s and is held to 60 s. The cap of 16 keeps the shift well
            // inside 64 bits however high the count climbs.
            const int doublings = std::min(record.failures - freeFailures, 16);
            record.notBeforeMs = now + std::min(maxDelayMs, int64_t(1000) << doublings);
        }
    }

    void succeeded(const std::string &mobile)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.erase(mobile);
    }

private:
    struct Record
    {
        int failures = 0;
        int64_t lastMs = 0;
        // Stays 0 until the third failure, so mayTry lets the earlier tries through at once.
        int64_t notBeforeMs = 0;
    };

    // Runs with mutex_ already held by failed(); locking it again here would deadlock, as
    // std::mutex is not recursive.
    void forgetQuiet(int64_t now)
    {
        // erase returns the next iterator, so the loop must not advance again after removing a
        // record.
        for (auto it = records_.begin(); it != records_.end();)
            it = now - it->second.lastMs > forgetAfterMs ? records_.erase(it) : std::next(it);
        if (records_.size() >= maxRecords)
            records_.clear(); // a spray over thousands of numbers: start over
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

// One instance serves the whole process. The language makes the first construction thread-safe,
// and the class's own mutex guards later use.
LoginBackoff &loginBackoff()
{
    static LoginBackoff backoff;
    return backoff;
}

QJsonObject login(SimContext &ctx, const FormFields &f)
{
    const std::string mobile = f.value("mobile");
    const std::string pwd = f.value("pwd");
    if (!isMobile(mobile) || !isDigest(pwd))
        return vendorReply(1, QStringLiteral("用户名或密码错误"));
    std::string hash, nickname, qq;
    // Stays 0 when no row matches, and the checks below read 0 as an unknown number.
    int64_t user = 0;
    ctx.store->locked([&](Db &db) {
        Stmt s = db.prepare("SELECT id, pwd_hash, nickname, qq FROM vendor_users WHERE mobile = ?");
        s.bind(1, mobile);
        if (s.step()) {
            user = s.i64(0);
            hash = s.text(1);
            nickname = s.text(2);
            qq = s.text(3);
        }
    });
    // The backoff runs on wall time here and in failed(), so moving the simulated clock does not
    // shorten a wait. Testing it before verifyPassword spares a throttled try the slow hash.
    if (user != 0 && !loginBackoff().mayTry(mobile, SimClock::wallMs())) {
        logLine("vendor login of " + mobile + " refused: too many wrong passwords");
        return vendorReply(1, QStringLiteral("登录尝试过于频繁，请稍后再试"));
    }
    // The slow hash check runs outside the store lock.
    if (user == 0 || !verifyPassword(hash, lower(pwd))) {
        if (user != 0)
            loginBackoff().failed(mobile, SimClock::wallMs());
        logLine("vendor login refused for " + mobile);
        return vendorReply(1, QStringLiteral("用户名或密码错误"));
    }
    loginBackoff().succeeded(mobile);
    const std::string token = ctx.store->locked([&](Db &db) { return issueToken(db, user); });
    logLine("vendor login of " + mobile);
    QJsonObject reply = vendorReply(0, QStringLiteral("登录成功"));
    reply["token"] = qs(token);
    reply["nickname"] = qs(nickname);
    reply["qq"] = qs(qq);
    return reply;
}

QJsonObject listAccounts(SimContext &ctx, const FormFields &f)
{
    long long type = 0;
    // A missing type means 0, which lists both kinds; 1 or 2 narrows the list to one.
    if (!parseInt(f.value("type", "0"), type, 0, 2))
        return vendorReply(1, QStringLiteral("参数错误"));
    return ctx.store->locked([&](Db &db) {
        const int64_t user = userForToken(db, f.value("token"));
        if (user == 0)
            return vendorReply(-1, QStringLiteral("登录已过期，请重新登录"));
        QJsonArray list;
        Stmt s = db.prepare("SELECT account, pwd_box, type, uid, nickname, avatar, userweb "
                            "FROM vendor_subaccounts WHERE user_id = ? AND (? = 0 OR type = ?) "
                            "ORDER BY id");
        // The type is bound twice: once for the test that switches the filter off at 0, once for
        // the comparison itself.
        s.bindAll(user, int64_t(type), int64_t(type));
        while (s.step()) {
            std::string password;
            // A password that cannot be opened is sent empty, so one unreadable row does not cost
            // the user the whole list.
            if (!ctx.secrets->open(s.text(1), password))
                password.clear();
            list.append(QJsonObject{{"account", qs(s.text(0))},
                                    {"pwd", qs(password)},
                                    {"type", int(s.i64(2))},
                                    {"uid", qs(s.text(3))},
                                    {"nickname", qs(s.text(4))},
                                    {"avatar", qs(s.text(5))},
                                    {"userweb", double(s.i64(6))}});
        }
        // An empty list is reported with code 1 and the text "none", not as a success with an
        // empty array.
        if (list.isEmpty())
            return vendorReply(1, QStringLiteral("none"));
        QJsonObject reply = vendorReply(0, QStringLiteral("ok"));
        reply["list"] = list;
        return reply;
    });
}

QJsonObject addAccount(SimContext &ctx, const FormFields &f)
{
    long long type = 0;
    long long userweb = 0;
    const std::string account = f.value("account");
    const std::string pwd = f.value("pwd");
    const std::string uid = f.value("uid");
    // Only type and account are required; password, nickname, avatar and uid may be empty but must
    // fit their byte limits. Type 0 is refused because it is only a filter value for listing.
    if (!parseInt(f.value("type"), type, 1, 2) || account.empty() || !shortText(account, 100) ||
        !shortText(pwd, 100) || !shortText(f.value("nickname"), 100) ||
        !shortText(f.value("avatar"), 1000) || !shortText(uid, 20))
        return vendorReply(1, QStringLiteral("小号信息不完整或格式错误"));
    // Optional, and stored as 0 when absent. The upper bound of 2^53 is the range in which a
    // double holds every integer exactly, and listAccounts sends this value as a double.
    if (!f.value("userweb").empty() && !parseInt(f.value("userweb"), userweb, 0, 1LL << 53))
        return vendorReply(1, QStringLiteral("小号信息不完整或格式错误"));
    return ctx.store->locked([&](Db &db) {
        const int64_t user = userForToken(db, f.value("token"));
        if (user == 0)
            return vendorReply(-1, QStringLiteral("登录已过期，请重新登录"));
        // The duplicate test, the count and the insert belong to one transaction. The early
        // returns below leave it uncommitted, having written nothing.
        Transaction tx(db);
        if (db.scalar(0,
                      "SELECT COUNT(*) FROM vendor_subaccounts WHERE user_id = ? AND type = ? "
                      "AND account = ?",
                      user, int64_t(type), account) > 0)
            return vendorReply(1, QStringLiteral("该小号已经添加过了"));
        // With 199 rows the insert goes ahead and makes 200; the next request is refused.
        if (db.scalar(0, "SELECT COUNT(*) FROM vendor_subaccounts WHERE user_id = ?", user) >=
            maxSubAccounts)
            return vendorReply(1, QStringLiteral("小号数量已达上限"));
        db.run("INSERT INTO vendor_subaccounts(user_id, type, account, pwd_box, uid, nickname, "
               "avatar, userweb) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               user, int64_t(type), account, ctx.secrets->seal(pwd), uid, f.value("nickname"),
               f.value("avatar"), int64_t(userweb));
        tx.commit();
        return vendorReply(0, QStringLiteral("添加成功"));
    });
}

QJsonObject deleteAccount(SimContext &ctx, const FormFields &f)
{
    long long type = 0;
    if (!parseInt(f.value("type"), type, 1, 2) || f.value("account").empty())
        return vendorReply(1, QStringLiteral("参数错误"));
    return ctx.store->locked([&](Db &db) {
        const int64_t user = userForToken(db, f.value("token"));
        if (user == 0)
            return vendorReply(-1, QStringLiteral("登录已过期，请重新登录"));
        // The user id in the condition keeps one user from deleting another's row, even with the
        // same account name.
        db.run("DELETE FROM vendor_subaccounts WHERE user_id = ? AND type = ? AND account = ?",
               user, int64_t(type), f.value("account"));
        // The change count belongs to the latest statement, so nothing may run between the delete
        // and this line.
        return db.changes() > 0 ? vendorReply(0, QStringLiteral("删除成功"))
                                : vendorReply(1, QStringLiteral("该小号不存在"));
    });
}

void appendSmsLog(const std::string &path, const std::string &line)
{
    // Created readable and writable by the owner only, because the lines contain the codes. If the
    // file cannot be opened the line is dropped and the request carries on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // The newline is joined on beforehand so that the whole line goes out in a single append.
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

QJsonObject sendCode(SimContext &ctx, const FormFields &f)
{
    const std::string mobile = f.value("mobile");
    std::string purpose = f.value("type", "reg");
    if (!isMobile(mobile))
        return vendorReply(1, QStringLiteral("手机号码格式错误"));
    // An unknown purpose is stored as "reg" instead of being refused.
    if (purpose != "reg" && purpose != "findpwd")
        purpose = "reg";
    return ctx.store->locked([&](Db &db) {
        // The limits run on simulated time, so a test moves the clock instead of waiting.
        const int64_t now = ctx.clock->nowMs();
        const int64_t last =
            db.scalar(0, "SELECT MAX(sent_ms) FROM sms_codes WHERE mobile = ?", mobile);
        // A last time of 0 stands for no earlier code. For a code sent at 1,000,000 ms, a request
        // at 1,059,999 is refused and one at 1,060,000 passes.
        if (last > 0 && now - last < smsIntervalMs)
            return vendorReply(1, QStringLiteral("验证码发送过于频繁，请60秒后再试"));
        if (db.scalar(0, "SELECT COUNT(*) FROM sms_codes WHERE mobile = ? AND sent_ms > ?", mobile,
                      now - 3600 * 1000) >= smsPerHour)
            return vendorReply(1, QStringLiteral("该手机号今日发送次数过多，请稍后再试"));
        char code[8];
        // Padding keeps four digits, so 7 becomes "0007". The code is stored and compared as text,
        // so the leading zeros matter.
        std::snprintf(code, sizeof code, "%04u", unsigned(randomU64() % 10000));
        db.run("INSERT INTO sms_codes(mobile, code, purpose, sent_ms) VALUES(?, ?, ?, ?)", mobile,
               std::string(code), purpose, now);
        const std::string line = "SMS to " + mobile + " (" + purpose + "): 您的验证码是 " + code;
        logLine(line);
        appendSmsLog(ctx.dataDir + "/sms.log", line);
        return vendorReply(0, QStringLiteral("验证码已发送，请注意查收"));
    });
}

// Consumes the newest valid code of the mobile when it matches; wrong tries count.
bool checkCode(Db &db, const std::string &mobile, const std::string &code, int64_t nowMs)
{
    // Ordering by id as well settles which code is newest when two share the same millisecond.
    Stmt s = db.prepare("SELECT id, code FROM sms_codes WHERE mobile = ? AND used = 0 AND "
                        "sent_ms >= ? ORDER BY sent_ms DESC, id DESC LIMIT 1");
    // nowMs must come from the simulated clock that sendCode stamps sent_ms with, or the
    // ten-minute lifetime means nothing.
    s.bindAll(mobile, nowMs - smsLifetimeMs);
    if (!s.step())
        return false;
    const int64_t id = s.i64(0);
    const bool match = s.text(1) == code;
    // Both updates take effect only if the caller commits. SQL reads the old attempts value in
    // both expressions, so with 4 stored the row ends up with attempts 5 and used 1.
    if (match)
        db.run("UPDATE sms_codes SET used = 1 WHERE id = ?", id);
    else
        db.run("UPDATE sms_codes SET attempts = attempts + 1, used = (attempts + 1 >= ?) "
               "WHERE id = ?",
               smsAttempts, id);
    return match;
}

QJsonObject registerUser(SimContext &ctx, const FormFields &f)
{
    const std::string mobile = f.value("mobile");
    const std::string pwd = f.value("pwd");
    if (!isMobile(mobile))
        return vendorReply(1, QStringLiteral("手机号码格式错误"));
    if (!isDigest(pwd))
        return vendorReply(1, QStringLiteral("密码格式错误"));
    if (!shortText(f.value("nickname"), 64) || !shortText(f.value("qq"), 20))
        return vendorReply(1, QStringLiteral("昵称或QQ格式错误"));
    // Hash first (slow), then decide under the lock.
    const std::string hash = hashPassword(lower(pwd));
    return ctx.store->locked([&](Db &db) {
        // Using up the code and inserting the user stand or fall together, so a failed insert does
        // not burn the code.
        Transaction tx(db);
        if (db.scalar(0, "SELECT COUNT(*) FROM vendor_users WHERE mobile = ?", mobile) > 0) {
            return vendorReply(1, QStringLiteral("该手机号已注册"));
        }
        // Checked after the duplicate test, so trying to register a number that already exists
        // leaves its codes untouched.
        if (!checkCode(db, mobile, f.value("smsvcode"), ctx.clock->nowMs())) {
            tx.commit(); // keep the counted attempt
            return vendorReply(1, QStringLiteral("短信验证码错误或已过期"));
        }
        db.run("INSERT INTO vendor_users(mobile, pwd_hash, nickname, qq, created_ms) "
               "VALUES(?, ?, ?, ?, ?)",
               mobile, hash, f.value("nickname"), f.value("qq"), SimClock::wallMs());
        tx.commit();
        logLine("vendor user registered: " + mobile);
        return vendorReply(0, QStringLiteral("注册成功"));
    });
}

QJsonObject resetPassword(SimContext &ctx, const FormFields &f)
{
    const std::string mobile = f.value("mobile");
    const std::string pwd = f.value("pwd");
    if (!isMobile(mobile))
        return vendorReply(1, QStringLiteral("手机号码格式错误"));
    if (!isDigest(pwd))
        return vendorReply(1, QStringLiteral("密码格式错误"));
    const std::string hash = hashPassword(lower(pwd));
    return ctx.store->locked([&](Db &db) {
        Transaction tx(db);
        const int64_t user = db.scalar(0, "SELECT id FROM vendor_users WHERE mobile = ?", mobile);
        if (user == 0)
            return vendorReply(1, QStringLiteral("该手机号未注册"));
        if (!checkCode(db, mobile, f.value("smsvcode"), ctx.clock->nowMs())) {
            // Without this commit the wrong guess would be rolled back and the attempt limit would
            // never be reached.
            tx.commit();
            return vendorReply(1, QStringLiteral("短信验证码错误或已过期"));
        }
        db.run("UPDATE vendor_users SET pwd_hash = ? WHERE id = ?", hash, user);
        // Every existing token of the user goes with the old password, so other sessions must log
        // in again.
        db.run("DELETE FROM vendor_tokens WHERE user_id = ?", user);
        tx.commit();
        logLine("vendor password reset: " + mobile);
        return vendorReply(0, QStringLiteral("密码重置成功，请使用新密码登录"));
    });
}

} // namespace

void installAccountService(SimContext &ctx)
{
    auto handler = [&ctx](const httplib::Request &req, httplib::Response &res) {
        FormFields fields = requestFields(req);
        // Taken as a copy, so it outlives the replacement of fields below.
        const std::string act = fields.value("act");
        // The sale-price store takes its form as sent: the client writes the table raw.
        if (act == "rec")
            fields = requestFields(req, FormText::Raw);
        using Action = QJsonObject (*)(SimContext &, const FormFields &);
        // Each handler must have exactly the Action signature; a new action needs only a row here.
        static const std::pair<const char *, Action> actions[] = {
            {"login", login},           {"listacc", listAccounts},
            {"addaccount", addAccount}, {"delaccount", deleteAccount},
            {"sendvcode", sendCode},    {"reg", registerUser},
            {"findpwd", resetPassword}, {"rec", handleSalePrice},
        };
        for (const auto &action : actions) {
            if (act != action.first)
                continue;
            // The name is matched first: a known action sent by GET gets 405, while an unknown one
            // gets 400 whatever the method.
            if (req.method != "POST") {
                replyJson(res, vendorReply(1, QStringLiteral("请使用POST提交")), 405);
                return;
            }
            replyJson(res, action.second(ctx, fields));
            return;
        }
        // The name is echoed from the request, so it is cut to 40 characters.
        replyJson(res, vendorReply(1, QStringLiteral("未知操作: %1").arg(qs(act).left(40))), 400);
    };
    httplib::Server &server = ctx.listeners->server(Listener::VendorUser60080);
    // GET is registered too, so that such requests reach the JSON 405 reply above. The handler
    // holds ctx by reference, so ctx must outlive the server.
    server.Get("/", handler);
    server.Post("/", handler);
}

} // namespace sim
