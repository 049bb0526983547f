#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct SimContext;
enum class Listener;

// Failures injected on purpose into the platform sites, so that the client's handling of a
// bad network and a moody platform can be seen: latency, dropped connections, 5xx answers,
// a redirect to the sign-in page in the middle of a purchase, truncated bodies.
// Written "latency=300,drop=0.1,error=0.05,login=1,truncate=0.2" (milliseconds, then the
// share of requests that get each fault); "off" or "" clears all.
struct FaultSettings
{
    int latencyMs = 0;
    double drop = 0;
    double error = 0;
    double login = 0;
    double truncate = 0;

    static bool parse(const std::string &text, FaultSettings &out, std::string &error);
    std::string text() const;
    bool any() const { return latencyMs > 0 || drop > 0 || error > 0 || login > 0 || truncate > 0; }
};

// How many faults of each kind struck since Mirasim started, so that a run can tell
// that the faults it asked for really happened.
struct FaultCounts
{
    long long latency = 0; // requests held back
    long long drop = 0;    // replies hung up after a part of the body
    long long error = 0;   // 503 answers
    long long login = 0;   // purchase steps sent to the sign-in page
    long long truncate = 0;
};

class FaultPlan
{
public:
    enum Kind
    {
        Latency,
        Drop,
        Error,
        Login,
        Truncate,
        KindCount
    };

    FaultSettings settings();
    void set(const FaultSettings &settings);
    void count(Kind kind) { counts_[kind].fetch_add(1, std::memory_order_relaxed); }
    FaultCounts counts() const;

private:
    std::mutex mutex_;
    FaultSettings settings_;
    std::atomic<long long> counts_[KindCount] = {};
};

// The process-wide plan; the first call takes the --faults setting of the context.
FaultPlan &platformFaults(SimContext &ctx);

// Puts the fault hooks on these listeners. `purchasePaths` are the paths where a
// mid-purchase redirect to `loginUrl` may strike. Also offers /admin/faults once: the
// setting and the counts of faults injected.
void installFaults(SimContext &ctx, const std::vector<Listener> &listeners,
                   const std::vector<std::string> &purchasePaths, const std::string &loginUrl);

} // namespace sim
