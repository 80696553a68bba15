#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/Coro.h"
#include "platform/Handle.h"

namespace eng {

class Behaviour;
class TaskScheduler;
struct TaskRecord;

// A frame task: a C++20 coroutine that runs across frames. Write it as a function returning
// Task and start it on an owner behaviour with StartTask; inside, co_await NextFrame{},
// a WaitForSeconds, EndOfFrame{} or another task's handle.
class Task {
  public:
    struct promise_type {
        TaskRecord* record = nullptr;
        Task get_return_object() {
            return Task(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Task& operator=(Task&& o) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

  private:
    Handle handle_{};
};

enum class TaskWait { None, NextFrame, Seconds, EndOfFrame, Child };

struct TaskRecord {
    std::uint64_t id = 0;
    TaskScheduler* scheduler = nullptr;
    Task::Handle handle{};
    Ref<Behaviour> owner;
    const Behaviour* ownerKey = nullptr;  // identity for stopping by owner, never dereferenced
    TaskWait wait = TaskWait::None;
    std::uint64_t waitFrame = 0;
    double resumeAt = 0;
    // When the task's current step was due: a seconds wait counts from here, so a chain of
    // waits keeps its rhythm instead of drifting by the frame's overshoot.
    double logicalTime = 0;
    std::shared_ptr<TaskRecord> child;
    std::weak_ptr<TaskRecord> parent;
    bool running = false;
    bool finished = false;  // ran to its end or was stopped
};

// What StartTask returns: lets a caller wait for the task to end, or ask whether it has.
class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskRecord> r) : record_(std::move(r)) {}
    bool done() const { return !record_ || record_->finished; }
    const std::shared_ptr<TaskRecord>& record() const { return record_; }

    // Awaiting a handle suspends the awaiting task until this one ends.
    bool await_ready() const noexcept { return done(); }
    void await_suspend(Task::Handle awaiting) const;
    void await_resume() const noexcept {}

  private:
    std::shared_ptr<TaskRecord> record_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// A wait of scaled seconds. The object can be kept and awaited again: every await starts
// a fresh wait of the same length. Waits count from the moment the task's step was due,
// and a task whose next wait is already over by the end of the phase runs again in the
// same frame, so short waits in a row keep their total length.
struct WaitForSeconds {
    double seconds = 0;
    WaitForSeconds() = default;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// Keeps every running frame task and resumes them at the engine's frame phases.
class TaskScheduler {
  public:
    TaskScheduler() = default;
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    TaskHandle Start(Behaviour& owner, Task task);
    void StopAll(const Behaviour& owner);
    void Stop(const TaskHandle& handle);
    int CountFor(const Behaviour& owner) const;

    // Frame phases.
    void BeginFrame(std::uint64_t frame, double scaledTime) {
        frame_ = frame;
        time_ = scaledTime;
        inEndOfFrame_ = false;
    }
    void ResumeDue();         // next-frame and seconds waits
    void ResumeEndOfFrame();  // end-of-frame waits
    void Sweep();             // forget finished tasks
    void Clear();

    std::uint64_t frame() const { return frame_; }
    double time() const { return time_; }
    bool inEndOfFrame() const { return inEndOfFrame_; }

  private:
    friend class TaskHandle;
    void Resume(const std::shared_ptr<TaskRecord>& record);
    void Finish(const std::shared_ptr<TaskRecord>& record);
    void StopRecord(const std::shared_ptr<TaskRecord>& record);
    std::shared_ptr<TaskRecord> Find(const TaskRecord* raw) const;

    std::vector<std::shared_ptr<TaskRecord>> tasks_;
    // Passes over tasks_ under way: while one is, the list is not swept, so indexes hold.
    int walking_ = 0;
    struct Walk {
        explicit Walk(TaskScheduler& s) : scheduler(s) { ++scheduler.walking_; }
        ~Walk() { --scheduler.walking_; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        TaskScheduler& scheduler;
    };
    std::uint64_t nextId_ = 1;
    std::uint64_t frame_ = 0;
    double time_ = 0;
    bool inEndOfFrame_ = false;
};

}  // namespace eng
