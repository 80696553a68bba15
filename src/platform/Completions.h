#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace eng {

// Hands the results of work done off the main thread back to it, on a frame the program
// decides rather than the thread's timing.
//
// Work begins on the main thread with Begin(), which gives a ticket due some frames later
// (the next frame by default). Whatever thread does the work posts its results (functions to
// run on the main loop) to the ticket; the ticket is finished by Finish() or when its last
// copy goes, so work that is dropped never holds the main loop. Each frame the main loop runs
// the results of the due tickets, in the order their work began:
//  - waiting for late work (fixed steps: headless runs and tests), a due ticket that is not
//    finished yet is waited for, so its results land on exactly their due frame and the same
//    seed and inputs replay the same game, byte for byte in the log;
//  - not waiting (the real-time window), a late ticket's results land on the first frame
//    after they are in, so a slow disk or network never holds up drawing.
// Post() is a result with no background work behind it, from the main thread: it runs at the
// next turn.
class Completions {
  public:
    class Ticket {
      public:
        Ticket() = default;
        // Any thread, before the ticket is finished; results run in the order posted.
        void Post(std::function<void()> result) const;
        void Finish() const;  // any thread; at once, not when the last copy goes
        explicit operator bool() const { return static_cast<bool>(state_); }

      private:
        friend class Completions;
        struct State;
        std::shared_ptr<State> state_;
    };

    Completions();
    ~Completions();
    Completions(const Completions&) = delete;
    Completions& operator=(const Completions&) = delete;

    void SetFrame(std::uint64_t frame);  // the frame now running
    void SetWaitForLateWork(bool wait);
    bool waitsForLateWork() const;

    // Main thread. Work begins now; its results are due `frames` frames on (at least 1).
    Ticket Begin(int frames = 1);
    // Main thread. A result without background work: runs at the next turn.
    void Post(std::function<void()> result);
    // Main thread, once a frame: runs the results due by now through `call` (the engine's
    // boundary around game code). Results that work posted meanwhile wait for the next turn.
    void RunDue(const std::function<void(std::function<void()>&)>& call);
    // Tickets not yet run, finished or not.
    std::size_t pending() const;

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace eng
