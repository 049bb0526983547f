#pragma once

#include <string>

namespace sim {

struct SimContext;

// The admin listener (loopback only, not a role): test and demo controls of the world.
// Loopback alone does not keep out a page open in a local browser, so every request must
// carry the data folder's admin token as the first segment of its path
// ("/<token>/admin/status"), name the listener's own address as Host (DNS rebinding) and
// carry no Origin header (cross-site form posts and scripts).
void installAdminSite(SimContext &ctx);

// The admin token of a data folder: `<data>/admin.token` (mode 0600), made at first start.
std::string loadOrCreateAdminToken(const std::string &dataDir);

} // namespace sim
