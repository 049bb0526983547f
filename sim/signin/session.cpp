/*
 * Issues and checks login tokens against the vendor_tokens table, which both functions reach
 * through the caller's Db. Issuing also clears expired rows, and a lookup tests the expiry itself,
 * so a stale row that is still present does not count.
 */
#include "signin/session.h"

#include "core/clock.h"
#include "core/crypto.h"

namespace sim {

std::string issueToken(Db &db, int64_t userId)
{
    const int64_t now = SimClock::wallMs();
    db.run("DELETE FROM vendor_tokens WHERE expires_ms < ?", now);
    const std::string token = randomHex(32);
    db.run("INSERT INTO vendor_tokens(token_hash, user_id, expires_ms) VALUES(?, ?, ?)",
           tokenDigest(token), userId, now + tokenLifetimeMs);
    return token;
}

int64_t userForToken(Db &db, const std::string &token)
{
    // randomHex(32) gives 64 characters, so another length is refused without a query.
    if (token.size() != 64)
        return 0;
    return db.scalar(0,
                     "SELECT user_id FROM vendor_tokens WHERE token_hash = ? AND expires_ms >= ?",
                     tokenDigest(token), SimClock::wallMs());
}

QJsonObject vendorReply(int status, const QString &info)
{
    return QJsonObject{{"status", status}, {"info", info}};
}

} // namespace sim
