#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace sim {

// Simulated time in milliseconds since 1970. It runs `speed` times faster than the wall
// clock (0 stops it) and can be pushed forward by the admin listener.
class SimClock
{
public:
    SimClock(int64_t startMs, double speed);

    int64_t nowMs() const;
    int64_t now() const { return nowMs() / 1000; }
    double speed() const;
    void setSpeed(double speed);
    void advance(int64_t ms);

    static int64_t wallMs();

private:
    int64_t nowLocked() const;

    mutable std::mutex mutex_;
    int64_t baseSimMs_;
    std::chrono::steady_clock::time_point baseReal_;
    double speed_;
};

} // namespace sim
