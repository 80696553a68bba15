#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace eng::services {

// Runs jobs one at a time, in the order given, on a background thread once StartThread has
// been called; before that, and in a build without threads, at once on the caller's thread.
// Destruction runs the jobs still queued, then joins the thread.
class WorkQueue {
  public:
    using Clock = std::chrono::steady_clock;

    WorkQueue() = default;
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void StartThread();
    bool threaded() const { return worker_.joinable(); }
    void Run(std::function<void()> job);
    // One job to run once `delay` has passed, or sooner when the queue is waited on or
    // destroyed; one given while another waits replaces it, keeping the earlier time. Without
    // a thread it runs at once.
    void RunLater(Clock::duration delay, std::function<void()> job);
    // Blocks until every job given so far has run, the one waiting to run later too
    // (shutdown and tests).
    void WaitIdle();

  private:
    void Loop();
    void QueueLater();  // with the lock held

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::optional<std::function<void()>> later_;
    Clock::time_point laterAt_;
    std::uint64_t given_ = 0;
    std::uint64_t finished_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace eng::services
