#pragma once

namespace sim {

struct SimContext;

// The admin listener (loopback only, not a role): test and demo controls of the world.
void installAdminSite(SimContext &ctx);

} // namespace sim
