#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QCoreApplication;

namespace sim {

struct Options
{
    std::string dataDir = "mirasim-data";
    std::optional<uint64_t> seed;
    double speed = 1.0;
    bool ephemeral = false;
    std::string hostsOut;
    bool verbose = false;
    std::string faults; // platform-site faults on purpose, see world/platform_faults.h
};

// Reads the command line; prints help or an error and exits on --help or bad input.
Options parseOptions(QCoreApplication &app);

// A limit in milliseconds that tests shorten through the environment: the positive
// number in variable `name`, else `fallback`.
int millisecondsFromEnvironment(const char *name, int fallback);

} // namespace sim
