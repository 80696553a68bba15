// A failure in game code ends the call it happened in, not the game: every kind of call the
// engine makes into a behaviour is tried with a throw, and the frame must go on around it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine_test_util.h"
#include "platform/Input.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"

namespace failtest {

// Throws from the one call named in `failIn`, and counts what reached it.
class Thrower : public eng::Behaviour {
  public:
    // The name must equal a string passed to Maybe. One that matches none, such as "posted work",
    // gives a Thrower that never throws, which the cases that fail elsewhere rely on.
    explicit Thrower(std::string failIn) : failIn_(std::move(failIn)) {}

    int updates = 0;
    int lateUpdates = 0;

    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kBeginDrag | eng::kDrag | eng::kEndDrag;
    }
    void OnPointerDown(const eng::PointerEvent&) override { Maybe("OnPointerDown"); }
    void OnPointerUp(const eng::PointerEvent&) override { Maybe("OnPointerUp"); }
    void OnBeginDrag(const eng::PointerEvent&) override { Maybe("OnBeginDrag"); }
    void OnDrag(const eng::PointerEvent&) override { Maybe("OnDrag"); }
    void OnEndDrag(const eng::PointerEvent&) override { Maybe("OnEndDrag"); }
    // The message ends in the call's own name, which the expected log lines repeat.
    void Maybe(const std::string& call) const {
        if (call == failIn_) throw std::runtime_error("boom in " + call);
    }

  protected:
    void Awake() override { Maybe("Awake"); }
    void OnEnable() override { Maybe("OnEnable"); }
    void Start() override { Maybe("Start"); }
    void Update() override {
        // Counted before the possible throw, so a failing call is counted as well.
        ++updates;
        Maybe("Update");
    }
    void LateUpdate() override {
        ++lateUpdates;
        Maybe("LateUpdate");
    }
    void OnDisable() override { Maybe("OnDisable"); }
    void OnDestroy() override { Maybe("OnDestroy"); }
    void OnApplicationPause(bool) override { Maybe("OnApplicationPause"); }
    void OnApplicationFocus(bool) override { Maybe("OnApplicationFocus"); }
    void OnApplicationQuit() override { Maybe("OnApplicationQuit"); }
    void OnRectSizeChanged() override { Maybe("OnRectSizeChanged"); }

  private:
    std::string failIn_;
};

// Counts the frames that ran to their end, around a failing neighbour.
class Bystander : public eng::Behaviour {
  public:
    int updates = 0;
    int lateUpdates = 0;

  protected:
    void Update() override { ++updates; }
    void LateUpdate() override { ++lateUpdates; }
};

// Waits a frame first, so the exception comes out when the engine resumes the task and not inside
// StartTask.
eng::Task ThrowAfterAFrame() {
    co_await eng::NextFrame{};
    throw std::runtime_error("boom in a task");
}

// One row of the table. The test adds a Thrower for the hook, runs a frame, calls act, runs ten
// more frames and then counts the expected line in the log.
struct Case {
    std::string hook;      // where Thrower throws
    std::string expected;  // the log line
    int times;             // how often the call is made, and so logged
    std::function<void(eng::Engine&, eng::Object&, Thrower&)> act;  // after the first frame
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case; it
// makes failures show the hook's name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.hook;
}

// For calls that the creation of the object or the plain running of frames brings about.
void Nothing(eng::Engine&, eng::Object&, Thrower&) {}

// The press lands on the Bomb, which stands at 50, 50. The two moves make one OnBeginDrag and two
// OnDrag, which is why the OnDrag row expects 2.
void Gesture(eng::Engine& engine, eng::Object&, Thrower&) {
    engine.input().Press({50, 50});
    engine.input().Move({50, 200});
    engine.input().Move({50, 260});
    engine.input().Release({50, 260});
}

// On("Awake") + "Awake" gives "Awake failed on Bomb (failtest::Thrower): boom in Awake". The
// object's name and the namespace are part of the text, so renaming either breaks the table.
std::string On(const std::string& call) {
    return call + " failed on Bomb (failtest::Thrower): boom in ";
}

// Update and LateUpdate fail in every frame, the first one and the ten after act, hence 11.
const Case kCases[] = {
    {"Awake", On("Awake") + "Awake", 1, Nothing},
    {"OnEnable", On("OnEnable") + "OnEnable", 1, Nothing},
    {"Start", On("Start") + "Start", 1, Nothing},
    {"Update", On("Update") + "Update", 11, Nothing},
    {"LateUpdate", On("LateUpdate") + "LateUpdate", 11, Nothing},
    {"OnDisable", On("OnDisable") + "OnDisable", 1,
     [](eng::Engine&, eng::Object& o, Thrower&) { o.SetActive(false); }},
    {"OnDestroy", On("OnDestroy") + "OnDestroy", 1,
     [](eng::Engine& e, eng::Object& o, Thrower&) { e.Destroy(o); }},
    {"OnApplicationPause", On("OnApplicationPause") + "OnApplicationPause", 1,
     [](eng::Engine& e, eng::Object&, Thrower&) { e.SendApplicationPause(true); }},
    {"OnApplicationFocus", On("OnApplicationFocus") + "OnApplicationFocus", 1,
     [](eng::Engine& e, eng::Object&, Thrower&) { e.SendApplicationFocus(false); }},
    {"OnApplicationQuit", On("OnApplicationQuit") + "OnApplicationQuit", 1,
     [](eng::Engine& e, eng::Object&, Thrower&) { e.Quit(); }},
    {"OnRectSizeChanged", On("OnRectSizeChanged") + "OnRectSizeChanged", 1,
     [](eng::Engine&, eng::Object& o, Thrower&) {
         // Differs from the 100 by 100 set up in the test, so that the size really changes.
         o.SetSize({120, 120});
     }},
    {"OnPointerDown", On("OnPointerDown") + "OnPointerDown", 1, Gesture},
    {"OnPointerUp", On("OnPointerUp") + "OnPointerUp", 1, Gesture},
    {"OnBeginDrag", On("OnBeginDrag") + "OnBeginDrag", 1, Gesture},
    {"OnDrag", On("OnDrag") + "OnDrag", 2, Gesture},
    {"OnEndDrag", On("OnEndDrag") + "OnEndDrag", 1, Gesture},
    {"delayed call", "delayed call Explode failed on Bomb (failtest::Thrower): boom in Explode", 1,
     [](eng::Engine&, eng::Object&, Thrower& t) {
         // The delay must be short enough to run out within the ten frames after act.
         t.Invoke("Explode", 0.05, [] { throw std::runtime_error("boom in Explode"); });
     }},
    {"posted work", "posted work failed: boom in posted work", 1,
     [](eng::Engine& e, eng::Object&, Thrower&) {
         // Posted work belongs to no object, so its line names neither object nor class.
         e.Post([] { throw std::runtime_error("boom in posted work"); });
     }},
    {"tween completion", "tween completion failed on Bomb (eng::Image): boom in a tween completion",
     1,
     [](eng::Engine& e, eng::Object& o, Thrower&) {
         // The tween works on the Image, so the log names eng::Image and not the Thrower. Its 0.1
         // seconds must also fit in the remaining frames.
         e.tweens().FillAmount(*o.GetBehaviour<eng::Image>(), 0, 0.1f, eng::Ease::Linear,
                               [] { throw std::runtime_error("boom in a tween completion"); });
     }},
    {"frame task", "frame task failed on Bomb (failtest::Thrower): boom in a task", 1,
     [](eng::Engine&, eng::Object&, Thrower& t) { t.StartTask(ThrowAfterAFrame()); }},
};

class Failure : public ::testing::TestWithParam<Case> {};

TEST_P(Failure, IsLoggedWithItsNamesAndTheFrameGoesOn) {
    const Case& c = GetParam();
    eng::Engine engine;
    engine.log().SetEcho(false);
    // Created ahead of the Bomb, with After created behind it, so there is a neighbour on both
    // sides of the failure.
    Bystander& before = engine.CreateObject("Before").AddBehaviour<Bystander>();
    eng::Object& bomb = engine.CreateObject("Bomb");
    bomb.set_position({50, 50, 0});
    // Sized before the Thrower is added, so the OnRectSizeChanged case sees only the change its
    // act makes.
    bomb.SetSize({100, 100});
    bomb.AddBehaviour<eng::Image>();  // takes the pointer's rays
    Thrower& thrower = bomb.AddBehaviour<Thrower>(c.hook);
    Bystander& after = engine.CreateObject("After").AddBehaviour<Bystander>();

    engine.Step(1.0f / 60.0f);
    c.act(engine, bomb, thrower);
    engine.StepFrames(10);

    // An exact count, so a failure logged twice is caught as well as one that is lost.
    EXPECT_EQ(engine.log().Count(c.expected), c.times) << "logged with the object and class";
    EXPECT_EQ(before.updates, 11);
    EXPECT_EQ(after.updates, 11) << "behaviours after the failing one still update";
    EXPECT_EQ(after.lateUpdates, 11) << "the frame ran to its end";
    // Not asked of every case, since some, such as OnDisable and OnDestroy, take the Bomb out of
    // the frame. For these three, a throw costs only the rest of the call it happened in.
    if (c.hook == "Start" || c.hook == "Update" || c.hook == "Awake") {
        EXPECT_EQ(thrower.lateUpdates, 11) << "the failing behaviour itself goes on";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, Failure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (char ch : info.param.hook) {
                                 // GoogleTest allows no spaces in these names, so "delayed call"
                                 // becomes "delayedcall"; hooks must still differ once stripped.
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

// A failure thrown while the scene is destroyed with the engine (at shutdown) is logged too,
// and every other behaviour is still told.
TEST(FailureAtShutdown, DestroyingTheSceneGoesOnPastAFailingOnDestroy) {
    enginetest::TempDir dir;
    const auto logFile = dir.path() / "log.txt";
    int destroyed = 0;
    enginetest::Journal journal;  // outlives the engine, whose end the probe notes
    {
        eng::Engine engine;
        engine.log().SetEcho(false);
        // The log is read after the engine is gone, so it has to go to a file; without that file
        // the rest would prove nothing.
        ASSERT_TRUE(engine.log().OpenFile(logFile.string()));
        engine.CreateObject("Bomb").AddBehaviour<Thrower>("OnDestroy");
        enginetest::Probe& probe = enginetest::AddProbe(engine, journal, "Witness");
        probe.onDestroy = [&destroyed](enginetest::Probe&) { ++destroyed; };
        // Both behaviours run a frame first, so the shutdown meets a scene in use.
        engine.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(destroyed, 1);
    // The level in front and the line break behind pin down the whole line, not just a part of the
    // message.
    EXPECT_NE(enginetest::ReadFile(logFile).find("error " + On("OnDestroy") + "OnDestroy\n"),
              std::string::npos);
}

}  // namespace failtest
