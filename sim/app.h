#pragma once

#include "core/options.h"

namespace sim {

// Builds the world and every listener, serves until SIGINT or SIGTERM, shuts down.
int runMirasim(const Options &options);

} // namespace sim
