#include "platform/services/WorkQueue.h"

#include "platform/Threads.h"

namespace eng::services {

WorkQueue::~WorkQueue() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void WorkQueue::StartThread() {
    if (!kBackgroundThreads) return;  // jobs keep running inline
    if (!worker_.joinable()) worker_ = std::thread([this] { Loop(); });
}

void WorkQueue::Run(std::function<void()> job) {
    if (!worker_.joinable()) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++given_;
    }
    wake_.notify_all();
}

void WorkQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    std::uint64_t target = given_;
    idle_.wait(lock, [&] { return finished_ >= target; });
}

void WorkQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing is left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
        ++finished_;
        idle_.notify_all();
    }
}

}  // namespace eng::services
