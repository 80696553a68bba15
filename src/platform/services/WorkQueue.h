#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace eng::services {

// Runs jobs one at a time, in the order given, on a background thread once StartThread has
// been called; before that, and in a build without threads, at once on the caller's thread.
// Destruction runs the jobs still queued, then joins the thread.
class WorkQueue {
  public:
    WorkQueue() = default;
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void StartThread();
    bool threaded() const { return worker_.joinable(); }
    void Run(std::function<void()> job);
    // Blocks until every job given so far has run (shutdown and tests).
    void WaitIdle();

  private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t given_ = 0;
    std::uint64_t finished_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace eng::services
