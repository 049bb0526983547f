#pragma once

#include <string>

namespace sim {

// One line on standard output with the time in front; safe from any thread.
void logLine(const std::string &line);
void setVerbose(bool on);
bool verbose();

} // namespace sim
