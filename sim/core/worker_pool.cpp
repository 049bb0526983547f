#include "core/worker_pool.h"

namespace sim {

namespace {

class ListenerQueue : public httplib::TaskQueue
{
public:
    explicit ListenerQueue(WorkerPool &pool) : pool_(pool) {}

    void enqueue(std::function<void()> fn) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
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
        done_.wait(lock, [this] { return running_ == 0; });
    }

private:
    WorkerPool &pool_;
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

std::unique_ptr<httplib::TaskQueue> WorkerPool::queueForListener()
{
    return std::make_unique<ListenerQueue>(*this);
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty())
            return; // stopping
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace sim
