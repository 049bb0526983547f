/*
 * Derives simulated time from a base pair, a simulated moment and the steady-clock moment it
 * belongs to, plus the real time since then multiplied by the speed. One mutex guards all three
 * values.
 */
#include "core/clock.h"

namespace sim {

SimClock::SimClock(int64_t startMs, double speed)
    : baseSimMs_(startMs), baseReal_(std::chrono::steady_clock::now()), speed_(speed)
{
}

// The caller must hold mutex_. At speed 60, 500000 elapsed microseconds add 500 * 60 = 30000 ms.
int64_t SimClock::nowLocked() const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - baseReal_)
                             .count();
    return baseSimMs_ + int64_t(double(elapsed) / 1000.0 * speed_);
}

int64_t SimClock::nowMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return nowLocked();
}

double SimClock::speed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

void SimClock::setSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Rebase at the old speed first, or the new speed would also rescale time already past.
    baseSimMs_ = nowLocked();
    baseReal_ = std::chrono::steady_clock::now();
    speed_ = speed;
}

void SimClock::advance(int64_t ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    baseSimMs_ += ms;
}

int64_t SimClock::wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace sim
