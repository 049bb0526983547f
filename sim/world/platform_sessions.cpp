/*
 * Keeps the signed-in sessions in a map from random session id to session, guarded by one mutex.
 * open adds an entry and find refreshes it or drops it once idle; both hand out copies, so
 * changing a returned session does not change the stored one. Accounts with an answered challenge
 * sit in a separate set that survives close and expiry, which is why a later open starts without a
 * pending challenge.
 */
#include "world/platform_sessions.h"

#include "core/clock.h"
#include "core/crypto.h"

namespace sim {

namespace {
constexpr size_t maxSessions = 20000;
}

PlatformSession PlatformSessions::open(int platform, int64_t uid, bool challengePending)
{
    PlatformSession session;
    session.sid = randomHex(20);
    session.platform = platform;
    session.uid = uid;
    session.token = randomHex(16);
    session.lastUsedMs = SimClock::wallMs();
    std::lock_guard<std::mutex> lock(mutex_);
    session.challengePending = challengePending && !released_.count({platform, uid});
    // Runs before the insert, so that the table holds at most maxSessions entries with the new one
    // included.
    pruneLocked(session.lastUsedMs);
    sessions_[session.sid] = session;
    return session;
}

std::optional<PlatformSession> PlatformSessions::find(int platform, const std::string &sid)
{
    if (sid.empty())
        return std::nullopt;
    const int64_t now = SimClock::wallMs();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(sid);
    // An id that belongs to another platform counts as unknown, and its session stays untouched.
    if (it == sessions_.end() || it->second.platform != platform)
        return std::nullopt;
    // Checked here as well because pruning may lag behind by a minute.
    if (now - it->second.lastUsedMs > idleLimitMs_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUsedMs = now;
    return it->second;
}

void PlatformSessions::close(const std::string &sid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(sid);
}

void PlatformSessions::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
    released_.clear();
}

void PlatformSessions::releaseChallenge(int platform, int64_t uid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    released_.insert({platform, uid});
    for (auto &entry : sessions_)
        if (entry.second.platform == platform && entry.second.uid == uid)
            entry.second.challengePending = false;
}

bool PlatformSessions::challengeReleased(int platform, int64_t uid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return released_.count({platform, uid}) > 0;
}

// The caller must hold mutex_.
void PlatformSessions::pruneLocked(int64_t nowMs)
{
    // Idle sessions go at most once a minute, or at once when the table is full
    // (a Yyg client signs in again every minute).
    if (nowMs - lastPruneMs_ < 60000 && sessions_.size() < maxSessions)
        return;
    lastPruneMs_ = nowMs;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (nowMs - it->second.lastUsedMs > idleLimitMs_)
            it = sessions_.erase(it);
        else
            ++it;
    }
    // Dropping idle sessions may free nothing, so the least recently used ones go until one place
    // is free.
    while (sessions_.size() >= maxSessions) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->second.lastUsedMs < oldest->second.lastUsedMs)
                oldest = it;
        sessions_.erase(oldest);
    }
}

} // namespace sim
