/*
 * Serves the connections of several listeners from one set of threads that grows on demand up to a
 * limit. A listener's enqueue waits for a place under its own cap and passes a wrapped job to
 * run(); a thread in work() executes it, and the wrapper gives the place back. Queues refer to the
 * pool, so it must outlive them.
 */
#include "core/worker_pool.h"

#include <chrono>

namespace sim {

namespace {

class ListenerQueue : public httplib::TaskQueue
{
public:
    ListenerQueue(WorkerPool &pool, size_t cap) : pool_(pool), cap_(cap) {}

    // Called by the listener's accept loop: while the listener is at its cap, it waits
    // here, and new connections wait in the kernel's queue.
    void enqueue(std::function<void()> fn) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The wait is timed because beginStop() doesn't notify this condition; a stop is
            // noticed within about 100 ms, and the job is then admitted despite the cap.
            while (running_ >= cap_ && !pool_.stopping())
                done_.wait_for(lock, std::chrono::milliseconds(100));
            ++running_;
        }
        pool_.run([this, fn = std::move(fn)] {
            fn();
            // Notify under the lock: shutdown() may destroy this queue as soon as it sees zero.
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            done_.notify_all();
        });
    }

    void shutdown() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count rises in enqueue, so this also waits for jobs that no thread has started yet.
        done_.wait(lock, [this] { return running_ == 0; });
    }

private:
    WorkerPool &pool_;
    const size_t cap_;
    std::mutex mutex_;
    std::condition_variable done_;
    size_t running_ = 0;
};

} // namespace

WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(maxThreads) {}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto &thread : threads_)
        thread.join();
}

void WorkerPool::run(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // A notified thread counts as idle until it gets the lock, so idle threads are compared with
    // waiting jobs: one idle and two jobs start another thread.
    if (idle_ < jobs_.size() && threads_.size() < maxThreads_)
        threads_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
}

size_t WorkerPool::threadCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

std::unique_ptr<httplib::TaskQueue> WorkerPool::queueForListener(size_t cap)
{
    return std::make_unique<ListenerQueue>(*this, cap);
}

void WorkerPool::beginStop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
}

bool WorkerPool::stopping() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_;
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        --idle_;
        // Reached only when stopping with nothing queued, so the destructor lets remaining jobs
        // finish first.
        if (jobs_.empty())
            return; // stopping
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released so that other threads can proceed and the job itself may call run().
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace sim
