/*
 * Keeps pending work in one mutex-guarded map keyed by rising id, so walking it gives the order in
 * which the work began. Begin() adds an entry and hands out a ticket; posts through the ticket
 * fill that entry, and finishing it wakes RunDue(), which takes due entries out under the lock and
 * runs their results after releasing it. Both Completions and each ticket's state hold the queue
 * by shared_ptr, so a ticket may outlive the Completions that issued it.
 */
#include "platform/Completions.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace eng {

struct Completions::Queue {
    struct Entry {
        std::uint64_t due = 0;
        bool finished = false;
        std::vector<std::function<void()>> results;
    };

    mutable std::mutex mutex;
    std::condition_variable finished;
    std::map<std::uint64_t, Entry> entries;  // by the order the work began
    std::uint64_t nextId = 1;
    std::uint64_t frame = 0;
    bool waitForLate = true;

    // Does nothing for an id that is already finished or already taken out by RunDue(), so the
    // last ticket copy going after an explicit Finish() has no further effect.
    void Finish(std::uint64_t id) {
        {
            std::lock_guard lock(mutex);
            auto it = entries.find(id);
            if (it == entries.end() || it->second.finished) return;
            it->second.finished = true;
        }
        finished.notify_all();
    }
};

// What every copy of a ticket shares: the last one to go finishes it.
struct Completions::Ticket::State {
    std::shared_ptr<Queue> queue;
    std::uint64_t id = 0;
    ~State() { queue->Finish(id); }
};

void Completions::Ticket::Post(std::function<void()> result) const {
    if (!state_) return;
    Queue& q = *state_->queue;
    std::function<void()> dropped;  // goes after the lock: it may hold a ticket too
    std::lock_guard lock(q.mutex);
    auto it = q.entries.find(state_->id);
    if (it != q.entries.end() && !it->second.finished) {
        it->second.results.push_back(std::move(result));
    } else {
        // A result posted too late is destroyed without being run. Destroying it under the lock
        // could run ~State(), which locks the same mutex and would deadlock.
        dropped = std::move(result);
    }
}

void Completions::Ticket::Finish() const {
    if (state_) state_->queue->Finish(state_->id);
}

Completions::Completions() : queue_(std::make_shared<Queue>()) {}

Completions::~Completions() = default;

void Completions::SetFrame(std::uint64_t frame) {
    std::lock_guard lock(queue_->mutex);
    queue_->frame = frame;
}

void Completions::SetWaitForLateWork(bool wait) {
    std::lock_guard lock(queue_->mutex);
    queue_->waitForLate = wait;
}

bool Completions::waitsForLateWork() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->waitForLate;
}

Completions::Ticket Completions::Begin(int frames) {
    Ticket ticket;
    ticket.state_ = std::make_shared<Ticket::State>();
    ticket.state_->queue = queue_;
    std::lock_guard lock(queue_->mutex);
    ticket.state_->id = queue_->nextId++;
    // At frame 10 the default of 1 gives due 11, and so does 0 or a negative count.
    queue_->entries[ticket.state_->id].due =
        queue_->frame + static_cast<std::uint64_t>(frames < 1 ? 1 : frames);
    return ticket;
}

void Completions::Post(std::function<void()> result) {
    std::lock_guard lock(queue_->mutex);
    Queue::Entry& entry = queue_->entries[queue_->nextId++];
    // Due now and already finished, so RunDue() takes it without waiting in either mode.
    entry.due = queue_->frame;
    entry.finished = true;
    entry.results.push_back(std::move(result));
}

void Completions::RunDue(const std::function<void(std::function<void()>&)>& call) {
    std::vector<std::function<void()>> ready;
    {
        Queue& q = *queue_;
        std::unique_lock lock(q.mutex);
        // With nextId at 5 here, only entries up to 4 are looked at; anything added while the wait
        // below has released the lock gets 5 or more.
        const std::uint64_t began = q.nextId;  // later work waits for the next turn
        for (auto it = q.entries.begin(); it != q.entries.end() && it->first < began;) {
            Queue::Entry& entry = it->second;
            // A skipped entry stays in the map while younger ones still run, so when not waiting,
            // a late ticket's results can follow those of work begun after it.
            if (entry.due > q.frame || (!entry.finished && !q.waitForLate)) {
                ++it;
                continue;
            }
            // Only this thread removes entries, so `entry` stays valid while it waits.
            q.finished.wait(lock, [&entry] { return entry.finished; });
            std::vector<std::function<void()>> results = std::move(entry.results);
            it = q.entries.erase(it);
            for (auto& r : results) ready.push_back(std::move(r));
        }
    }
    // The lock is released by now, so a result may itself call Begin() or Post().
    for (auto& r : ready) call(r);
}

std::size_t Completions::pending() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->entries.size();
}

}  // namespace eng
