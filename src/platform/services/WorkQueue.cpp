/*
 * Runs jobs in turn on one worker thread, or inside Run when there is none. mutex_ guards the
 * queue, the single delayed job and the counters; given_ and finished_ let WaitIdle know when the
 * jobs it waits for are done.
 */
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

void WorkQueue::RunLater(Clock::duration delay, std::function<void()> job) {
    if (!worker_.joinable()) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point at = Clock::now() + delay;
        // If a job is due in 70 ms and a new one asks for 100 ms, the new one runs in its place
        // after 70 ms.
        laterAt_ = later_ ? std::min(laterAt_, at) : at;
        later_ = std::move(job);
    }
    wake_.notify_all();
}

void WorkQueue::QueueLater() {
    jobs_.push_back(std::move(*later_));
    later_.reset();
    ++given_;
}

void WorkQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    if (later_) {
        QueueLater();
        wake_.notify_all();
    }
    std::uint64_t target = given_;
    idle_.wait(lock, [&] { return finished_ >= target; });
}

void WorkQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Stopping makes the delayed job due at once. The check repeats after each job, so one
        // delayed by the last job still runs before the thread ends.
        if (later_ && (stop_ || Clock::now() >= laterAt_)) QueueLater();
        if (jobs_.empty()) {
            if (stop_) return;  // nothing is left to run
            if (later_) {
                wake_.wait_until(lock, laterAt_);
            } else {
                wake_.wait(lock);
            }
            continue;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The lock is released while the job runs, so the job itself may call Run or RunLater.
        lock.unlock();
        job();
        lock.lock();
        ++finished_;
        idle_.notify_all();
    }
}

}  // namespace eng::services
