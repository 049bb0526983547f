#pragma once

namespace sim {

struct SimContext;

// The two platforms' web sites, one folder each (netease/, yyg/). Each function puts its
// site's handlers on that platform's listeners; the world and store come from the context.
void installNeteaseSites(SimContext &ctx);
void installYygSites(SimContext &ctx);

} // namespace sim
