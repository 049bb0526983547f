#pragma once

#include "core/rng.h"

#include <string>
#include <vector>

namespace sim {

struct CatalogItem
{
    const char *name;
    int price; // market value in yuan
};

const std::vector<CatalogItem> &catalogItems();

// A buyer's nickname in the style of the platforms' users ("追梦的小鱼2016").
std::string makeNickname(Rng &rng);

} // namespace sim
