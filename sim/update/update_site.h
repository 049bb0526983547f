#pragma once

namespace sim {

struct SimContext;

void installUpdateSite(SimContext &ctx);

} // namespace sim
