// The order of a frame's phases, and what a task at the end of the frame sees.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/DrawList.h"
#include "platform/Input.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"

namespace {

using enginetest::AddProbe;
using enginetest::Journal;
using enginetest::NoteAfterFrames;
using enginetest::NoteAfterSeconds;
using enginetest::NoteAtEndOfFrame;
using enginetest::Probe;
using Lines = std::vector<std::string>;

// Answers a press by noting it.
class PressNoter : public eng::Behaviour {
  public:
    explicit PressNoter(Journal& j) : journal_(&j) {}
    // The mask claims the release as well, but no override answers it, so a press and its release
    // would leave one "pointer" line.
    unsigned pointerEvents() const override { return eng::kPointerDown | eng::kPointerUp; }
    void OnPointerDown(const eng::PointerEvent&) override { journal_->push_back("pointer"); }

  private:
    Journal* journal_;
};

// Notes the moment the draw list is handed over and ignores its content, so the journal shows
// where drawing falls among the other phases.
class DrawNoter : public eng::Renderer {
  public:
    explicit DrawNoter(Journal& j) : journal_(&j) {}
    void Present(const eng::DrawList&) override { journal_->push_back("draw"); }

  private:
    Journal* journal_;
};

class FrameOrder : public ::testing::Test {
  protected:
    Journal journal;  // declared first: the engine's teardown still writes to it
    eng::Engine engine;
    // Takes part once a test passes it to SetRenderer. Tests that don't are stepped without it and
    // get no "draw" line.
    DrawNoter renderer{journal};

    // An object covering the canvas point (50, 50) that notes presses.
    eng::Object& PressTarget() {
        eng::Object& o = engine.CreateObject("target");
        o.set_localPosition({50, 50, 0});
        o.AddBehaviour<eng::Image>();
        o.AddBehaviour<PressNoter>(journal);
        return o;
    }
};

// Arranges one event for each phase, all due in the same Step, and then compares the whole journal
// at once. A phase that moved would show up as two lines out of place.
TEST_F(FrameOrder, EveryPhaseInItsPlace) {
    PressTarget();
    Probe& stage = AddProbe(engine, journal, "stage");
    Probe& victim = AddProbe(engine, journal, "victim");
    // Silences Update and LateUpdate but not the other hooks: the victim still notes OnDisable and
    // OnDestroy, which is what this test needs from it.
    victim.noteFrames = false;
    eng::Slider& slider = engine.CreateObject("slider").AddBehaviour<eng::Slider>();
    slider.onValueChanged.push_back([&](float) { journal.push_back("tween"); });
    // A warm-up frame: the probes made so far get their Start here, so that it does not mix with
    // the Start of "newcomer" in the measured frame.
    engine.Step(1 / 60.f);
    engine.SetRenderer(&renderer);
    // Spawns one object from inside Update, to show that its Start still comes in the same frame,
    // after tasks, invokes and tweens but before LateUpdate.
    stage.onUpdate = [&](Probe& self) {
        self.onUpdate = nullptr;
        AddProbe(engine, journal, "fresh").noteFrames = false;
    };

    // Everything below is due in the next frame.
    engine.input().Press({50, 50});
    AddProbe(engine, journal, "newcomer").noteFrames = false;
    stage.StartTask(NoteAfterFrames(&journal, "task.nextFrame", 1));
    // The delay is shorter than the frame (0.001 s against about 0.0167 s), so this task is due in
    // the very next Step. The zero delay of the Invoke below likewise waits for that Step.
    stage.StartTask(NoteAfterSeconds(&journal, "task.seconds", 0.001));
    stage.Invoke("call", 0, [&] { journal.push_back("invoke"); });
    // The tween changes the slider's value, and the slider's change listener above turns that into
    // the "tween" line.
    engine.tweens().Value(slider, 1, 1, eng::Ease::Linear);
    // Destroy only marks the object. Its OnDisable and OnDestroy are expected after LateUpdate,
    // although it is asked for before the frame begins.
    engine.Destroy(victim.gameObject());
    stage.StartTask(NoteAtEndOfFrame(&journal, "task.endOfFrame"));
    // Drops what the preparation wrote, such as the Awake and OnEnable of "newcomer", which run as
    // soon as the probe is added.
    journal.clear();

    engine.Step(1 / 60.f);
    EXPECT_EQ(journal, (Lines{"pointer", "newcomer.Start", "stage.Update", "fresh.Awake",
                              "fresh.OnEnable", "task.nextFrame", "task.seconds", "invoke", "tween",
                              "fresh.Start", "stage.LateUpdate", "victim.OnDisable",
                              "victim.OnDestroy", "draw", "task.endOfFrame"}));
}

TEST_F(FrameOrder, InputWaitsForTheNextFrame) {
    PressTarget();
    engine.input().Press({50, 50});
    // Press only queues the event. Were the handler called straight away, "pointer" would be here
    // already.
    EXPECT_TRUE(journal.empty());
    engine.Step(1 / 60.f);
    EXPECT_EQ(journal, (Lines{"pointer"}));
}

// Takes Refs, not plain references, because "doomed" no longer exists when the task resumes: a Ref
// tests false once its object is destroyed. The journal is a plain pointer and must outlive the
// task.
eng::Task WatchAtEndOfFrame(eng::Ref<eng::Object> doomed, eng::Ref<Probe> fresh, Journal* j) {
    co_await eng::EndOfFrame{};
    j->push_back(doomed ? "doomed alive" : "doomed gone");
    j->push_back(fresh && fresh->starts == 1 ? "fresh started" : "fresh not started");
}

TEST_F(FrameOrder, EndOfFrameTaskRunsAfterDeferredDestructions) {
    Probe& owner = AddProbe(engine, journal, "owner");
    owner.noteFrames = false;
    eng::Object& doomed = engine.CreateObject("doomed");
    // Lets the owner have its Start now, so that the journal of the next frame holds only what the
    // hooks below cause.
    engine.Step(1 / 60.f);

    eng::Ref<Probe> fresh;
    owner.onUpdate = [&](Probe& self) {
        self.onUpdate = nullptr;
        engine.Destroy(doomed);
        fresh = AddProbe(engine, journal, "fresh");
        fresh->noteFrames = false;
        // Started while "doomed" is still alive, since Destroy has only marked it, and before
        // "fresh" has had its Start. Both have changed by the time the task resumes.
        self.StartTask(WatchAtEndOfFrame(eng::Ref<eng::Object>(doomed), fresh, &journal));
    };
    owner.onLateUpdate = [&](Probe& self) {
        self.onLateUpdate = nullptr;
        // Destroy waits for the end of the frame: still there in LateUpdate.
        journal.push_back(engine.Find("doomed") ? "late: doomed alive" : "late: doomed gone");
    };
    journal.clear();
    engine.Step(1 / 60.f);
    // The same object is alive in LateUpdate and gone for the end-of-frame task, which places the
    // destructions between the two.
    EXPECT_EQ(journal, (Lines{"fresh.Awake", "fresh.OnEnable", "fresh.Start", "late: doomed alive",
                              "doomed gone", "fresh started"}));
}

TEST_F(FrameOrder, DrawListFollowsDestructionsOfTheFrame) {
    eng::Object& gone = engine.CreateObject("gone");
    gone.AddBehaviour<eng::Image>();
    engine.CreateObject("kept").AddBehaviour<eng::Image>();
    engine.Step(1 / 60.f);
    // The list is filled by Step even though no renderer is set, so its content can be tested
    // without drawing.
    EXPECT_EQ(engine.lastDrawList().ByObject("gone").size(), 1u);
    engine.Destroy(gone);
    engine.Step(1 / 60.f);
    EXPECT_TRUE(engine.lastDrawList().ByObject("gone").empty());
    EXPECT_EQ(engine.lastDrawList().ByObject("kept").size(), 1u);
}

TEST(FrameTime, StepAdvancesScaledAndUnscaledClocks) {
    eng::Engine engine;
    // Three steps of 0.1 s give a time of 0.3 s. The checks on summed time use a tolerance because
    // 0.1 has no exact binary form.
    engine.StepFrames(3, 0.1f);
    EXPECT_EQ(engine.time().frameCount, 3u);
    EXPECT_NEAR(engine.time().time, 0.3, 1e-6);
    EXPECT_FLOAT_EQ(engine.time().deltaTime, 0.1f);

    // The scale halves the step for the scaled clock only: 0.3 + 0.05 = 0.35, while the unscaled
    // clock goes to 0.3 + 0.1 = 0.4.
    engine.SetTimeScale(0.5f);
    engine.Step(0.1f);
    EXPECT_FLOAT_EQ(engine.time().deltaTime, 0.05f);
    EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime, 0.1f);
    EXPECT_NEAR(engine.time().time, 0.35, 1e-6);
    EXPECT_NEAR(engine.time().unscaledTime, 0.4, 1e-6);

    engine.SetTimeScale(-2);  // no running backwards
    EXPECT_EQ(engine.time().timeScale, 0.0f);
    // At scale zero the frame still runs, but scaled time stands still at 0.35.
    engine.Step(0.1f);
    EXPECT_EQ(engine.time().deltaTime, 0.0f);
    EXPECT_NEAR(engine.time().time, 0.35, 1e-6);

    engine.SetTargetFrameRate(30);
    EXPECT_EQ(engine.time().targetFrameRate, 30);
    auto before = engine.time().frameCount;
    // The target rate does not change how the steps are cut: 1.0 s in steps of 0.25 s makes 4
    // frames, not 30.
    engine.StepSeconds(1.0, 0.25f);
    EXPECT_EQ(engine.time().frameCount, before + 4);
}

TEST(FrameTime, WallClockIsOverridable) {
    eng::Engine engine;
    // Two readings of the system clock enclose the engine's own, which shows that it follows the
    // system clock until another is set.
    auto before = std::chrono::system_clock::now();
    auto now = engine.Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, std::chrono::system_clock::now());

    auto fixed = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 31));
    // The lambda captures by reference and is asked again at each Now, so moving "fixed" on by
    // five minutes below moves the engine's clock too.
    engine.SetWallClock([&] { return fixed; });
    EXPECT_EQ(engine.Now(), fixed);
    fixed += std::chrono::minutes(5);
    EXPECT_EQ(engine.Now(), fixed);
}

}  // namespace
