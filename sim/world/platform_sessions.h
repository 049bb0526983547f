#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace sim {

// A signed-in platform account. Sessions live in memory: a restart signs everybody out,
// as a real site's session store would after losing its cache.
struct PlatformSession
{
    std::string sid;
    int platform = 0;
    int64_t uid = 0;   // platform user id; the account is looked up again per request
    std::string token; // NetEase "OTOKEN" value that JSON calls carry as `token`
    bool challengePending = false;
    int64_t lastUsedMs = 0;
};

class PlatformSessions
{
public:
    explicit PlatformSessions(int64_t idleLimitMs) : idleLimitMs_(idleLimitMs) {}

    PlatformSession open(int platform, int64_t uid, bool challengePending);
    // The live session with this id (and platform), refreshed; empty when unknown or idle.
    std::optional<PlatformSession> find(int platform, const std::string &sid);
    void close(const std::string &sid);
    // Forgets every session and every answered challenge (admin reset).
    void clear();

    // The picture-code challenge of an account is answered: its sessions and the next
    // logins of this run go through.
    void releaseChallenge(int platform, int64_t uid);
    bool challengeReleased(int platform, int64_t uid);

private:
    void pruneLocked(int64_t nowMs);

    std::mutex mutex_;
    int64_t idleLimitMs_;
    std::map<std::string, PlatformSession> sessions_;
    std::set<std::pair<int, int64_t>> released_;
    int64_t lastPruneMs_ = 0;
};

} // namespace sim
