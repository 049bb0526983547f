#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// One pool of worker threads for many listeners. cpp-httplib keeps a worker for the whole
// life of a kept-alive connection, so a fixed pool per listener lets a few idle clients
// starve a new one. This pool starts a thread whenever no worker is free, up to a high
// limit, so every connection has its own worker and nobody waits for a keep-alive to end.
// Each listener may hold only so many connections at once (its cap, below the pool's
// size): beyond it the listener stops accepting until one ends, and the others go on.
class WorkerPool
{
public:
    explicit WorkerPool(size_t maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void run(std::function<void()> job);
    size_t threadCount() const;

    // A listener's view of the pool: at most `cap` of its connections are served at once;
    // its shutdown waits for that listener's own jobs only.
    std::unique_ptr<httplib::TaskQueue> queueForListener(size_t cap);

    // From now on a listener at its cap takes new connections anyway (they end at once,
    // as the listener is stopping).
    void beginStop();
    bool stopping() const;

private:
    void work();

    const size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stop_ = false;
    bool closing_ = false;
};

} // namespace sim
