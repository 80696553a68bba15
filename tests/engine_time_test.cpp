// Delayed calls on scaled time, and everything that must stand still at time scale 0.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"

namespace {

using enginetest::AddProbe;
using enginetest::FramesFor;
using enginetest::Journal;
using enginetest::NoteAfterSeconds;
using enginetest::Probe;
using Lines = std::vector<std::string>;

// Checks that calls set with Invoke run once, when scaled time reaches their due moment, and that
// waits, tweens and timed destruction keep to the same clock. Each call writes a word to the
// journal or acts on the engine; the test steps frames and looks at what happened. Names given to
// Invoke are what IsInvoking and CancelInvoke go by, separately for each behaviour. The owner's
// frame notes are off, but probes added later still write their lifecycle lines, so some tests
// clear or filter the journal.
class Delayed : public ::testing::Test {
  protected:
    // Stands before the engine because members are destroyed in reverse order and the probes keep
    // a pointer to it.
    Journal journal;
    eng::Engine engine;
    Probe* owner = nullptr;

    void SetUp() override {
        owner = &AddProbe(engine, journal, "owner");
        owner->noteFrames = false;
        engine.Step(1 / 60.f);
        journal.clear();
    }
    std::function<void()> Note(std::string what) {
        return [this, what] { journal.push_back(what); };
    }
};

TEST_F(Delayed, CallsOnceWhenItsTimeHasCome) {
    for (double seconds : {0.0, 0.25, 1.0}) {
        owner->Invoke("call", seconds, Note("called"));
        EXPECT_TRUE(owner->IsInvoking("call"));
        // At least 1 even for a delay of 0, so that case has no silent frames and is called in the
        // first one. For 0.25 s there are 14 silent frames and the call comes in the 15th.
        int frames = FramesFor(seconds);
        engine.StepFrames(frames - 1);
        EXPECT_TRUE(journal.empty()) << seconds;
        engine.Step(1 / 60.f);
        EXPECT_EQ(journal, Lines{"called"}) << seconds;
        EXPECT_FALSE(owner->IsInvoking("call"));
        engine.StepFrames(30);
        EXPECT_EQ(journal.size(), 1u) << "once only";
        journal.clear();
    }
}

TEST_F(Delayed, SetInsideAFrameWaitsAtLeastUntilTheNextOne) {
    owner->onUpdate = [this](Probe& self) {
        self.onUpdate = nullptr;
        // A delay of 0 is due at the very moment it is set, yet the call must not run within the
        // frame that set it.
        self.Invoke("soon", 0, Note("soon"));
    };
    engine.Step(1 / 60.f);
    EXPECT_TRUE(journal.empty());
    engine.Step(1 / 60.f);
    EXPECT_EQ(journal, Lines{"soon"});
}

TEST_F(Delayed, DueTogetherRunInDueOrder) {
    owner->Invoke("b", 0.1, Note("b"));
    owner->Invoke("a", 0.05, Note("a"));
    owner->Invoke("c", 0.1, Note("c"));
    // One long step makes all three due in the same frame. They still run by due time, "a" before
    // "b", and equal times keep the order in which they were set.
    engine.Step(0.5f);
    EXPECT_EQ(journal, (Lines{"a", "b", "c"}));
}

TEST_F(Delayed, CancelByName) {
    owner->Invoke("keep", 0.1, Note("keep"));
    owner->Invoke("drop", 0.1, Note("drop"));
    owner->Invoke("drop", 0.2, Note("drop again"));
    Probe& other = AddProbe(engine, journal, "other");
    other.noteFrames = false;
    other.Invoke("drop", 0.1, Note("other's drop"));
    // Both of the owner's calls named "drop" must go, while the other probe's call of that name
    // stays.
    owner->CancelInvoke("drop");
    EXPECT_FALSE(owner->IsInvoking("drop"));
    EXPECT_TRUE(owner->IsInvoking("keep"));
    EXPECT_TRUE(other.IsInvoking("drop"));
    // Clears what adding the other probe wrote. Its Start comes with the next frame, hence
    // "other.Start" in the expected lines.
    journal.clear();
    engine.StepSeconds(0.5);
    EXPECT_EQ(journal, (Lines{"other.Start", "keep", "other's drop"}));
}

TEST_F(Delayed, CancelledByAnotherCallDueTheSameFrame) {
    owner->Invoke("first", 0.1, [this] {
        journal.push_back("first");
        // "second" is due in this same frame, so cancelling must also reach calls whose time has
        // already come.
        owner->CancelInvoke("second");
    });
    owner->Invoke("second", 0.1, Note("second"));
    engine.StepSeconds(0.5);
    EXPECT_EQ(journal, Lines{"first"});
}

TEST_F(Delayed, DroppedWhenTheBehaviourGoes) {
    Probe& gone = AddProbe(engine, journal, "gone");
    Probe& objectGone = AddProbe(engine, journal, "objectGone");
    gone.Invoke("x", 0.1, Note("gone called"));
    objectGone.Invoke("x", 0.1, Note("objectGone called"));
    engine.DestroyBehaviour(gone);
    engine.Destroy(objectGone.gameObject());
    engine.StepSeconds(0.5);
    // The probes' lifecycle lines are in the journal too, so this looks for the word "called" and
    // does not compare whole lists.
    for (const auto& line : journal) EXPECT_EQ(line.find("called"), std::string::npos) << line;
}

TEST_F(Delayed, DroppedWhenAnEarlierCallDestroysItsBehaviour) {
    Probe& victim = AddProbe(engine, journal, "victim");
    // Set before the victim's call with the same delay, so it runs first and the victim is gone
    // when its own turn comes.
    owner->Invoke("kill", 0.1, [&] { engine.DestroyImmediate(victim.gameObject()); });
    victim.Invoke("late", 0.1, Note("victim called"));
    engine.StepSeconds(0.5);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "victim called"), 0);
}

TEST_F(Delayed, CallMaySetItselfAgain) {
    int calls = 0;
    // Captures by reference, itself included, so this variable and the counter must live until the
    // last call. Calls one and two set the next; the third makes the count 3 and sets none.
    std::function<void()> again = [&] {
        if (++calls < 3) owner->Invoke("again", 0.1, again);
    };
    owner->Invoke("again", 0.1, again);
    engine.StepSeconds(1);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(owner->IsInvoking("again"));
}

TEST_F(Delayed, EverythingScaledStandsStillAtTimeScaleZero) {
    eng::Object& gauge = engine.CreateObject("gauge");
    eng::Slider& slider = gauge.AddBehaviour<eng::Slider>();
    eng::Image& fill = gauge.AddBehaviour<eng::Image>();
    fill.fillAmount = 0;
    eng::Ref<eng::Object> doomed(engine.CreateObject("doomed"));

    owner->StartTask(NoteAfterSeconds(&journal, "wait over", 0.5));
    owner->Invoke("call", 0.5, Note("call made"));
    engine.tweens().Value(slider, 1, 0.5, eng::Ease::Linear, Note("slider done"));
    engine.tweens().FillAmount(fill, 1, 0.5, eng::Ease::Default, Note("fill done"));
    engine.Destroy(*doomed, 0.5);

    // Stops half-way through the 0.5 s that everything above was given, so that a freeze can be
    // told from not having begun and from having ended.
    engine.StepSeconds(0.25);
    float sliderAt = slider.value(), fillAt = fill.fillAmount;
    double timeAt = engine.time().time;
    EXPECT_GT(sliderAt, 0);
    engine.SetTimeScale(0);
    engine.StepSeconds(3);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(slider.value(), sliderAt);
    EXPECT_EQ(fill.fillAmount, fillAt);
    EXPECT_EQ(engine.time().time, timeAt);
    EXPECT_TRUE(doomed);
    EXPECT_TRUE(owner->IsInvoking("call"));

    engine.SetTimeScale(1);
    engine.StepSeconds(0.5);
    // All four end at about the same time and their order is not the point here, so the lines are
    // sorted before comparing.
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (Lines{"call made", "fill done", "slider done", "wait over"}));
    EXPECT_FALSE(doomed);
    EXPECT_EQ(slider.value(), 1);
    EXPECT_EQ(fill.fillAmount, 1);
}

TEST_F(Delayed, HalfSpeedTakesTwiceTheFrames) {
    engine.SetTimeScale(0.5f);
    owner->Invoke("call", 0.5, Note("call"));
    // StepSeconds counts unscaled time: 0.9 s at half speed is 0.45 s, short of the 0.5 s delay.
    // The next 0.2 s brings it to 0.55 s.
    engine.StepSeconds(0.9);
    EXPECT_TRUE(journal.empty());
    engine.StepSeconds(0.2);
    EXPECT_EQ(journal, Lines{"call"});
}

}  // namespace
