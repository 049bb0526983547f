#pragma once

#include <string>

namespace sim {

struct SimContext;

// A page of the Yyg sites: head, style, top bar and navigation, the page's content, footer
// and the site scripts. The mobile site gets its narrow frame.
std::string renderYygPage(SimContext &ctx, const std::string &title, const std::string &content,
                          bool mobile);

} // namespace sim
