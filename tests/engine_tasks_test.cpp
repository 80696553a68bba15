// Frame tasks: when each kind of wait resumes, awaiting other tasks, and when tasks end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_test_util.h"

namespace {

using enginetest::AddProbe;
using enginetest::FramesFor;
using enginetest::Journal;
using enginetest::NoteAfterFrames;
using enginetest::NoteAfterSeconds;
using enginetest::NoteAtEndOfFrame;
using enginetest::Probe;
using Lines = std::vector<std::string>;

// Steps an engine by hand and compares the journal, a list of strings that probes and tasks both
// write to, so that the moment and the order of each resumption are pinned. SetUp adds one probe,
// steps a frame to get its first lifecycle calls over with, and clears the journal. A test then
// starts coroutines on that probe, steps on and reads the lines with Take, which empties the
// journal for the next comparison. The coroutines hold raw pointers to the journal, the engine and
// the behaviours, so those must outlive their last resumption. NestedTasks builds on this a chain
// of three tasks with three owners.
class Tasks : public ::testing::Test {
  protected:
    Journal journal;  // declared first: the engine's teardown still writes to it
    eng::Engine engine;
    Probe* owner = nullptr;

    void SetUp() override {
        owner = &AddProbe(engine, journal, "owner");
        engine.Step(1 / 60.f);
        journal.clear();
    }
    Lines Take() { return std::exchange(journal, {}); }
};

eng::Task Steps(Journal* j) {
    j->push_back("step 1");
    co_await eng::NextFrame{};
    j->push_back("step 2");
    co_await eng::NextFrame{};
    j->push_back("step 3");
}

TEST_F(Tasks, FirstStepRunsAtOnceThenOnePerFrameAfterUpdate) {
    // StartTask runs the body up to its first co_await before it returns, so "step 1" is in the
    // journal before any frame is stepped.
    eng::TaskHandle h = owner->StartTask(Steps(&journal));
    EXPECT_EQ(Take(), (Lines{"step 1"}));
    EXPECT_FALSE(h.done());
    engine.Step(1 / 60.f);
    // The position of "step 2" matters as much as its presence: next-frame waits resume after
    // Update and before LateUpdate.
    EXPECT_EQ(Take(), (Lines{"owner.Update", "step 2", "owner.LateUpdate"}));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"owner.Update", "step 3", "owner.LateUpdate"}));
    EXPECT_TRUE(h.done());
    EXPECT_EQ(engine.tasks().CountFor(*owner), 0);
}

TEST_F(Tasks, NextFrameAskedInUpdateWaitsForTheFollowingFrame) {
    owner->onUpdate = [&](Probe& self) {
        // The hook removes itself so that a single task is started. Probe runs a copy of the hook,
        // so clearing the field while it executes is fine.
        self.onUpdate = nullptr;
        // The task starts before this frame's resumptions have taken place. Its wait must still
        // skip them, or "resumed" would appear one frame early.
        self.StartTask(NoteAfterFrames(&journal, "resumed", 1));
    };
    owner->noteFrames = false;
    engine.Step(1 / 60.f);
    EXPECT_TRUE(journal.empty());
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"resumed"}));
}

// Awaits one wait object twice: the second await has to count its full length anew and not find
// the first one's time already spent.
eng::Task WaitTwiceWithOneObject(Journal* j, eng::Engine* e, double seconds) {
    eng::WaitForSeconds wait(seconds);
    co_await wait;
    j->push_back("first at frame " + std::to_string(e->time().frameCount));
    co_await wait;
    j->push_back("second at frame " + std::to_string(e->time().frameCount));
}

TEST_F(Tasks, WaitForSecondsIsReusableAndWaitsItsFullLengthEachTime) {
    owner->noteFrames = false;
    for (double seconds : {0.1, 0.5}) {
        auto start = engine.time().frameCount;
        owner->StartTask(WaitTwiceWithOneObject(&journal, &engine, seconds));
        // The extra 0.1 s leaves room beyond both waits. For 0.1 s, FramesFor gives 6, so the
        // lines are expected at start + 6 and start + 12.
        engine.StepSeconds(seconds * 2 + 0.1);
        int n = FramesFor(seconds);
        EXPECT_EQ(Take(), (Lines{"first at frame " + std::to_string(start + n),
                                 "second at frame " + std::to_string(start + 2 * n)}))
            << seconds;
    }
}

eng::Task EndOfFrameTwice(Journal* j) {
    co_await eng::EndOfFrame{};
    j->push_back("end 1");
    co_await eng::EndOfFrame{};  // asked at the end of a frame: the end of the next one
    j->push_back("end 2");
}

TEST_F(Tasks, EndOfFrameComesAfterLateUpdate) {
    owner->StartTask(EndOfFrameTwice(&journal));
    engine.Step(1 / 60.f);
    // "end 2" must be absent here: its wait is asked while this frame's end is being handled, and
    // must not be served in the same pass.
    EXPECT_EQ(Take(), (Lines{"owner.Update", "owner.LateUpdate", "end 1"}));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"owner.Update", "owner.LateUpdate", "end 2"}));
}

eng::Task Outer(eng::Behaviour* innerOwner, Journal* j, eng::Engine* e) {
    j->push_back("outer starts");
    // The inner task has already run to its first wait when the handle comes back, so its two
    // frames count from here and not from the co_await below.
    eng::TaskHandle inner = innerOwner->StartTask(NoteAfterFrames(j, "inner ends", 2));
    co_await inner;
    j->push_back("outer goes on at frame " + std::to_string(e->time().frameCount));
    co_await inner;  // over already: no wait
    j->push_back("outer ends");
}

TEST_F(Tasks, AwaitingAnotherTaskResumesWhenItEnds) {
    owner->noteFrames = false;
    auto start = engine.time().frameCount;
    eng::TaskHandle outer = owner->StartTask(Outer(owner, &journal, &engine));
    // One frame more than the inner task needs, so an outer task resumed late would show as a
    // wrong frame number instead of a lost line.
    engine.StepFrames(3);
    EXPECT_EQ(Take(), (Lines{"outer starts", "inner ends",
                             "outer goes on at frame " + std::to_string(start + 2), "outer ends"}));
    EXPECT_TRUE(outer.done());
}

eng::Task Instant(Journal* j) {
    j->push_back("instant");
    // With no co_await in the body, this co_return is what makes the function a coroutine.
    co_return;
}

eng::Task AwaitInstant(eng::Behaviour* b, Journal* j) {
    co_await b->StartTask(Instant(j));
    j->push_back("after instant");
}

TEST_F(Tasks, AwaitingATaskThatEndedInItsFirstStepDoesNotWait) {
    eng::TaskHandle h = owner->StartTask(AwaitInstant(owner, &journal));
    // Checked without stepping a frame: both lines must already have been written inside
    // StartTask.
    EXPECT_EQ(Take(), (Lines{"instant", "after instant"}));
    EXPECT_TRUE(h.done());
}

// Never ends by itself, so a test has to stop it. The name is taken by value because the caller's
// temporary is gone by the first resumption.
eng::Task Ticker(Journal* j, std::string name) {
    for (;;) {
        co_await eng::NextFrame{};
        j->push_back(name + " ticks");
    }
}

eng::Task Middle(eng::Behaviour* innerOwner, Journal* j) {
    co_await innerOwner->StartTask(Ticker(j, "inner"));
    // The ticker awaited above never finishes, so this line can appear only if stopping a task
    // wrongly wakes the one awaiting it. The nested tests look for that through an empty journal.
    j->push_back("middle resumed");
}

eng::Task Top(eng::Behaviour* middleOwner, eng::Behaviour* innerOwner, Journal* j) {
    co_await middleOwner->StartTask(Middle(innerOwner, j));
    j->push_back("top resumed");
}

class NestedTasks : public Tasks {
  protected:
    Probe* middleOwner = nullptr;
    Probe* innerOwner = nullptr;
    eng::TaskHandle top;

    // owner runs Top, which awaits Middle on middleOwner, which awaits a ticker on innerOwner.
    void SetUp() override {
        Tasks::SetUp();
        middleOwner = &AddProbe(engine, journal, "middleOwner");
        innerOwner = &AddProbe(engine, journal, "innerOwner");
        for (Probe* p : {owner, middleOwner, innerOwner}) p->noteFrames = false;
        engine.Step(1 / 60.f);
        // One call starts the whole chain: Top runs into Middle, Middle into the ticker, and
        // control returns once the ticker reaches its first wait.
        top = owner->StartTask(Top(middleOwner, innerOwner, &journal));
        engine.Step(1 / 60.f);
        journal.clear();
    }
};

TEST_F(NestedTasks, StoppedOwnerStopsItsNestedTasks) {
    // This names only the tasks of owner, which is Top. Middle and the ticker belong to other
    // behaviours and must end because Top was awaiting them.
    owner->StopAllTasks();
    engine.StepFrames(3);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(top.done());
    EXPECT_EQ(engine.tasks().CountFor(*middleOwner), 0);
    EXPECT_EQ(engine.tasks().CountFor(*innerOwner), 0);
}

TEST_F(NestedTasks, DestroyedOwnerStopsItsNestedTasks) {
    engine.DestroyImmediate(owner->gameObject());
    // Drops what the destroyed probe wrote in its closing calls, so that a line found later can
    // only come from a surviving task. The owner pointer is not used after this.
    journal.clear();
    engine.StepFrames(3);
    EXPECT_EQ(engine.tasks().CountFor(*innerOwner), 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Tasks, EndWithTheirObjectsDeactivation) {
    owner->noteFrames = false;
    eng::TaskHandle h = owner->StartTask(Ticker(&journal, "t"));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"t ticks"}));
    owner->gameObject().SetActive(false);
    // Deactivation ends the task and does not pause it: activating the object again below brings
    // no further tick.
    EXPECT_TRUE(h.done());
    owner->gameObject().SetActive(true);
    engine.StepFrames(2);
    EXPECT_EQ(Take(), (Lines{"owner.OnDisable", "owner.OnEnable"}));
}

TEST_F(Tasks, EndWithTheirParentsDeactivation) {
    Probe& child = AddProbe(engine, journal, "child", &owner->gameObject());
    child.noteFrames = false;
    owner->noteFrames = false;
    eng::TaskHandle h = child.StartTask(Ticker(&journal, "t"));
    // Only the parent is switched off. The child's task must end all the same, since the child is
    // no longer active in the hierarchy.
    owner->gameObject().SetActive(false);
    EXPECT_TRUE(h.done());
}

TEST_F(Tasks, StopAllTasksFromInsideATask) {
    struct Local {
        static eng::Task StopSelf(eng::Behaviour* b, Journal* j) {
            j->push_back("before");
            co_await eng::NextFrame{};
            // The running task is among those stopped, but a coroutine cannot be cut off in
            // mid-step: it goes on to its next co_await and ends there.
            b->StopAllTasks();
            j->push_back("rest of the step");
            co_await eng::NextFrame{};
            j->push_back("never");
        }
    };
    owner->noteFrames = false;
    eng::TaskHandle other = owner->StartTask(Ticker(&journal, "other"));
    eng::TaskHandle h = owner->StartTask(Local::StopSelf(owner, &journal));
    engine.StepFrames(3);
    // "other" was started first and ticks first in the frame, just before the stop. That is why
    // one tick of it is expected and no more.
    EXPECT_EQ(Take(), (Lines{"before", "other ticks", "rest of the step"}));
    EXPECT_TRUE(h.done());
    EXPECT_TRUE(other.done());
}

TEST_F(Tasks, StopByHandle) {
    owner->noteFrames = false;
    eng::TaskHandle a = owner->StartTask(Ticker(&journal, "a"));
    eng::TaskHandle b = owner->StartTask(Ticker(&journal, "b"));
    engine.tasks().Stop(a);
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"b ticks"}));
    EXPECT_TRUE(a.done());
    EXPECT_FALSE(b.done());
}

TEST_F(Tasks, InactiveOwnerCannotStartTasks) {
    owner->gameObject().SetActive(false);
    journal.clear();
    eng::TaskHandle h = owner->StartTask(Steps(&journal));
    // A refused start still gives a handle, one that is already done.
    EXPECT_TRUE(h.done());
    EXPECT_TRUE(journal.empty());  // not even the first step
    // ASSERT and not EXPECT, because back() on an empty list is undefined behaviour.
    ASSERT_FALSE(engine.log().entries().empty());
    EXPECT_EQ(engine.log().entries().back().level, eng::LogLevel::Error);
}

eng::Task Throws(Journal* j) {
    // Waiting first makes the exception come out of a resumption during a frame and not out of
    // StartTask.
    co_await eng::NextFrame{};
    j->push_back("throwing");
    throw std::runtime_error("boom");
}

TEST_F(Tasks, FailureEndsTheTaskAndIsLogged) {
    owner->noteFrames = false;
    eng::TaskHandle h = owner->StartTask(Throws(&journal));
    engine.StepFrames(2);
    EXPECT_TRUE(h.done());
    EXPECT_EQ(Take(), (Lines{"throwing"}));
    EXPECT_TRUE(engine.log().Contains("frame task failed on owner (enginetest::Probe): boom"));
}

TEST_F(Tasks, SecondsWaitIgnoresFramesWhileTimeStandsStill) {
    owner->noteFrames = false;
    owner->StartTask(NoteAfterSeconds(&journal, "seconds", 0.2));
    owner->StartTask(NoteAfterFrames(&journal, "frames", 3));
    owner->StartTask(NoteAtEndOfFrame(&journal, "end"));
    engine.SetTimeScale(0);
    // Thirty frames would be 0.5 s at normal speed, well past the 0.2 s wait, so a wait on
    // unscaled time would show up here.
    engine.StepFrames(30);
    EXPECT_EQ(Take(), (Lines{"end", "frames"}));  // frame waits are not scaled
    engine.SetTimeScale(1);
    // FramesFor(0.2) is 12: eleven frames must pass in silence and the twelfth brings the line,
    // with nothing credited for the stopped frames.
    engine.StepFrames(FramesFor(0.2) - 1);
    EXPECT_TRUE(journal.empty());
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"seconds"}));
}

}  // namespace
