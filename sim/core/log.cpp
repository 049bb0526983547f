/*
 * Stamps each message with the local time and prints it to standard output; the verbose flag is
 * only stored here for callers to query, as logLine prints regardless of it.
 */
#include "core/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace sim {

namespace {
std::mutex logMutex;
std::atomic<bool> verboseOn{false};
} // namespace

void setVerbose(bool on)
{
    verboseOn = on;
}
bool verbose()
{
    return verboseOn;
}

void logLine(const std::string &line)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    const int ms =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000);
    // The stamp is taken before this lock, so lines from competing threads may appear slightly out
    // of time order.
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stdout, "[%s.%03d] %s\n", stamp, ms, line.c_str());
    std::fflush(stdout);
}

} // namespace sim
