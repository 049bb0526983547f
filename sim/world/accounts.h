#pragma once

#include "core/db.h"
#include "core/rng.h"

#include <string>

namespace sim {

class SecretBox;

// The documented demo vendor user; printed at start and in the README.
constexpr const char *demoMobile = "13800138000";
constexpr const char *demoPassword = "demo123456";

// Platform accounts of both platforms (balances, red packets, 福分, one NetEase account that
// must answer the picture code) and the demo vendor user with all of them attached.
void seedAccounts(Db &db, Rng &rng, SecretBox &secrets, const std::string &neteaseAvatarBase,
                  const std::string &yygFaceBase, int64_t nowMs);

void seedNotices(Db &db);

} // namespace sim
