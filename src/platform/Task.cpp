#include "platform/Task.h"

#include <algorithm>

#include "platform/Behaviour.h"
#include "platform/Guard.h"
#include "platform/Log.h"

namespace eng {

void Task::promise_type::unhandled_exception() {
    // A failure ends the task; the host logs it, the rest of the game goes on.
    LogFailure("frame task", {}, record ? record->owner.get() : nullptr);
}

Task& Task::operator=(Task&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

namespace {
TaskRecord& RecordOf(Task::Handle h) {
    return *h.promise().record;
}
}  // namespace

void NextFrame::await_suspend(Task::Handle h) const {
    TaskRecord& r = RecordOf(h);
    r.wait = TaskWait::NextFrame;
    r.waitFrame = r.scheduler->frame();
}

void EndOfFrame::await_suspend(Task::Handle h) const {
    TaskRecord& r = RecordOf(h);
    r.wait = TaskWait::EndOfFrame;
    // Asked during the end-of-frame phase itself: the end of the next frame.
    r.waitFrame = r.scheduler->frame() + (r.scheduler->inEndOfFrame() ? 1 : 0);
}

void WaitForSeconds::await_suspend(Task::Handle h) const {
    TaskRecord& r = RecordOf(h);
    r.wait = TaskWait::Seconds;
    r.waitFrame = r.scheduler->frame();
    r.resumeAt = r.logicalTime + seconds;
}

void TaskHandle::await_suspend(Task::Handle awaiting) const {
    TaskRecord& r = RecordOf(awaiting);
    r.wait = TaskWait::Child;
    r.child = record_;
    record_->parent = r.scheduler->Find(&r);
}

TaskScheduler::~TaskScheduler() {
    Clear();
}

std::shared_ptr<TaskRecord> TaskScheduler::Find(const TaskRecord* raw) const {
    for (const auto& t : tasks_) {
        if (t.get() == raw) return t;
    }
    return nullptr;
}

TaskHandle TaskScheduler::Start(Behaviour& owner, Task task) {
    auto record = std::make_shared<TaskRecord>();
    record->id = nextId_++;
    record->scheduler = this;
    record->handle = task.Release();
    record->owner = Ref<Behaviour>(owner);
    record->ownerKey = &owner;
    if (!record->handle) {
        record->finished = true;
        return TaskHandle(record);
    }
    record->handle.promise().record = record.get();
    tasks_.push_back(record);
    Resume(record);  // the first step runs at once
    return TaskHandle(record);
}

void TaskScheduler::Resume(const std::shared_ptr<TaskRecord>& record) {
    if (record->finished) return;
    record->logicalTime = record->wait == TaskWait::Seconds ? record->resumeAt : time_;
    record->wait = TaskWait::None;
    record->running = true;
    record->handle.resume();
    record->running = false;
    if (record->finished) {
        // Stopped from inside its own step (for example its owner was destroyed).
        if (record->handle) {
            record->handle.destroy();
            record->handle = {};
        }
        return;
    }
    if (record->handle.done()) Finish(record);
}

void TaskScheduler::Finish(const std::shared_ptr<TaskRecord>& record) {
    record->finished = true;
    if (record->handle && !record->running) {
        record->handle.destroy();
        record->handle = {};
    }
    record->child.reset();
    if (auto parent = record->parent.lock()) {
        if (!parent->finished && parent->wait == TaskWait::Child && parent->child == record) {
            parent->child.reset();
            Resume(parent);  // the awaiting task goes on in the same frame
        }
    }
}

void TaskScheduler::StopRecord(const std::shared_ptr<TaskRecord>& record) {
    if (record->finished) return;
    record->finished = true;
    auto child = std::move(record->child);
    if (record->handle && !record->running) {
        record->handle.destroy();
        record->handle = {};
    }
    // A task that was waiting on a nested one takes the nested one down with it.
    if (child) StopRecord(child);
}

void TaskScheduler::StopAll(const Behaviour& owner) {
    const Walk walk(*this);
    for (std::size_t i = 0, count = tasks_.size(); i < count && i < tasks_.size(); ++i) {
        if (tasks_[i]->ownerKey == &owner) StopRecord(std::shared_ptr(tasks_[i]));
    }
}

void TaskScheduler::Stop(const TaskHandle& handle) {
    if (handle.record()) StopRecord(handle.record());
}

int TaskScheduler::CountFor(const Behaviour& owner) const {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const auto& r) {
        return r->ownerKey == &owner && !r->finished;
    }));
}

// The passes below walk the tasks there were as they began, as a copy of the list would, without
// copying it: the list only grows meanwhile (it is swept between the passes, never in one).
void TaskScheduler::ResumeDue() {
    constexpr int kMaxStepsPerFrame = 1000;
    const Walk walk(*this);
    for (std::size_t i = 0, count = tasks_.size(); i < count && i < tasks_.size(); ++i) {
        if (tasks_[i]->finished || tasks_[i]->running) continue;
        const std::shared_ptr<TaskRecord> r = tasks_[i];
        bool due = false;
        if (r->wait == TaskWait::NextFrame) due = r->waitFrame < frame_;
        if (r->wait == TaskWait::Seconds) due = r->waitFrame < frame_ && time_ >= r->resumeAt;
        for (int steps = 0; due && steps < kMaxStepsPerFrame; ++steps) {
            double stepTime = r->wait == TaskWait::Seconds ? r->resumeAt : time_;
            Resume(r);
            // A following wait that is already over runs now; a zero wait waits a frame.
            due = !r->finished && r->wait == TaskWait::Seconds && r->resumeAt > stepTime &&
                  time_ >= r->resumeAt;
        }
    }
}

void TaskScheduler::ResumeEndOfFrame() {
    inEndOfFrame_ = true;
    const Walk walk(*this);
    for (std::size_t i = 0, count = tasks_.size(); i < count && i < tasks_.size(); ++i) {
        const TaskRecord& r = *tasks_[i];
        if (r.finished || r.running) continue;
        if (r.wait == TaskWait::EndOfFrame && r.waitFrame <= frame_)
            Resume(std::shared_ptr(tasks_[i]));
    }
}

void TaskScheduler::Sweep() {
    if (walking_ > 0) return;  // a pass is under way: the finished go at the next sweep
    std::erase_if(tasks_, [](const auto& r) { return r->finished && !r->running; });
}

void TaskScheduler::Clear() {
    auto all = std::move(tasks_);
    tasks_.clear();
    for (auto& r : all) {
        r->finished = true;
        r->child.reset();
        if (r->handle) {
            r->handle.destroy();
            r->handle = {};
        }
    }
}

}  // namespace eng
