#pragma once

#include "core/db.h"

#include <QJsonObject>

#include <cstdint>
#include <string>

namespace sim {

// Vendor login tokens: 32 random bytes in hex, stored only as a digest, valid for a day.
constexpr int64_t tokenLifetimeMs = 24LL * 3600 * 1000;

std::string issueToken(Db &db, int64_t userId);
// The user the token belongs to, or 0 when it is unknown or expired.
int64_t userForToken(Db &db, const std::string &token);

QJsonObject vendorReply(int status, const QString &info);

} // namespace sim
