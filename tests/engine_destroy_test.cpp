// Destruction at once, at the end of the frame and after a delay, and the weak handles that
// read empty afterwards. Several cases destroy an object from inside its own code; the
// sanitizers are what check those.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/Input.h"
#include "platform/Widgets.h"

namespace {

using enginetest::AddProbe;
using enginetest::FramesFor;
using enginetest::Journal;
using enginetest::Probe;
using Lines = std::vector<std::string>;

// Each test starts with an empty journal and a new engine. Probes write lines such as "p.Update"
// into the journal, and a test clears it just before the step it examines, so that the comparison
// covers only what follows.
class Destruction : public ::testing::Test {
  protected:
    Journal journal;  // declared first: the engine's teardown still writes to it
    eng::Engine engine;
};

TEST_F(Destruction, ImmediateTakesTheWholeTreeAtOnce) {
    Probe& root = AddProbe(engine, journal, "root");
    Probe& child = AddProbe(engine, journal, "child", &root.gameObject());
    Probe& grandchild = AddProbe(engine, journal, "grandchild", &child.gameObject());
    // Taken while all three are alive. After the destruction the plain references must not be
    // relied on, and only the handles can still be asked.
    eng::Ref<eng::Object> rootRef(root.gameObject()), childRef(child.gameObject());
    eng::Ref<Probe> grandRef(grandchild);
    engine.Step(1 / 60.f);
    journal.clear();

    engine.DestroyImmediate(root.gameObject());
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(grandRef);
    EXPECT_EQ(engine.Find("child"), nullptr);
    EXPECT_TRUE(engine.roots().empty());
    EXPECT_TRUE(engine.FindAll<Probe>().empty());
    for (const char* tag : {"root", "child", "grandchild"}) {
        std::string t = tag;
        // Only the number of endings is checked, so the order in which the tree is taken down may
        // change without breaking this test.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), t + ".OnDestroy"), 1) << tag;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), t + ".OnDisable"), 1) << tag;
    }
    // Runs on after the destruction, so that anything the engine still held of the tree would be
    // touched here.
    engine.StepFrames(2);
}

TEST_F(Destruction, ChildLeavesItsParent) {
    eng::Object& parent = engine.CreateObject("parent");
    eng::Object& a = engine.CreateObject("a", &parent);
    engine.CreateObject("b", &parent);
    engine.DestroyImmediate(a);
    // Stops the test here on a wrong count, because the next line reads child(0).
    ASSERT_EQ(parent.childCount(), 1);
    EXPECT_EQ(parent.child(0)->name(), "b");
    EXPECT_EQ(parent.FindChild("a"), nullptr);
}

TEST_F(Destruction, EndOfFrameKeepsTheObjectUntilThen) {
    Probe& p = AddProbe(engine, journal, "p");
    eng::Ref<Probe> ref(p);
    engine.Step(1 / 60.f);
    engine.Destroy(p.gameObject());
    // Destroy without a delay is only a request: until the next frame ends, the handle still reads
    // and Find still answers.
    EXPECT_TRUE(ref);
    EXPECT_EQ(engine.Find("p"), &p.gameObject());
    journal.clear();
    engine.Step(1 / 60.f);
    EXPECT_FALSE(ref);
    // The dying object gets its whole last frame, Update and LateUpdate, before OnDisable and
    // OnDestroy, in that order.
    EXPECT_EQ(journal, (Lines{"p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
}

TEST_F(Destruction, TwiceIsHarmless) {
    Probe& p = AddProbe(engine, journal, "p");
    engine.Destroy(p.gameObject());
    // The first request is carried out by the next Step. The second falls due during the 0.2
    // seconds after it, when the object is already gone, and must not end it again.
    engine.Destroy(p.gameObject(), 0.1);
    engine.Step(1 / 60.f);
    engine.StepSeconds(0.2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "p.OnDestroy"), 1);
}

TEST_F(Destruction, AfterScaledSeconds) {
    for (double seconds : {0.0, 0.1, 0.5, 1.25}) {
        eng::Ref<eng::Object> ref(engine.CreateObject("timed"));
        engine.Destroy(*ref, seconds);
        // The object must live through all but the last of these frames and be gone after it. A
        // zero delay means the very next frame, so StepFrames gets 0 and the single Step does the
        // work.
        int frames = seconds == 0 ? 1 : FramesFor(seconds);
        engine.StepFrames(frames - 1);
        EXPECT_TRUE(ref) << seconds;
        engine.Step(1 / 60.f);
        EXPECT_FALSE(ref) << seconds;
    }
}

TEST_F(Destruction, DelayedDestructionWaitsWhileTimeStandsStill) {
    eng::Ref<eng::Object> ref(engine.CreateObject("timed"));
    engine.Destroy(*ref, 0.25);
    engine.SetTimeScale(0);
    // Eight times the delay goes by, and none of it counts, since the delay runs on scaled time.
    engine.StepSeconds(2);
    EXPECT_TRUE(ref);
    engine.SetTimeScale(1);
    // The full count of frames is needed, because nothing was used up while time stood still.
    engine.StepFrames(FramesFor(0.25));
    EXPECT_FALSE(ref);
}

TEST_F(Destruction, HandlesToBehavioursAndObjects) {
    Probe& p = AddProbe(engine, journal, "p");
    eng::Ref<eng::Behaviour> asBase(p);
    eng::Ref<Probe> asProbe = &p;
    eng::Ref<eng::Object> object(p.gameObject());
    EXPECT_EQ(asBase.get(), &p);
    EXPECT_TRUE(asProbe == &p);
    EXPECT_EQ(asProbe->tag(), "p");
    eng::Ref<Probe> copy = asProbe;
    // Empties this handle alone; the one it was copied from still reads.
    copy.reset();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(asProbe);

    engine.DestroyImmediate(p.gameObject());
    EXPECT_FALSE(asBase);
    EXPECT_FALSE(asProbe);
    EXPECT_FALSE(object);
    EXPECT_EQ(asProbe.get(), nullptr);
    // A handle whose target died compares equal to one that never had a target.
    EXPECT_TRUE(asProbe == eng::Ref<Probe>());
    engine.StepFrames(2);  // the memory goes; the handles stay empty
    EXPECT_FALSE(asProbe);
}

TEST_F(Destruction, OwnObjectInsideUpdate) {
    Probe& p = AddProbe(engine, journal, "p");
    // Created second, so its Update follows that of "p" and shows that the pass survives losing an
    // object midway.
    AddProbe(engine, journal, "after");
    engine.Step(1 / 60.f);
    p.onUpdate = [&](Probe& self) {
        engine.DestroyImmediate(self.gameObject());
        self.Note("still running");  // the behaviour's memory lasts until the frame ends
    };
    journal.clear();
    engine.StepFrames(2);
    // "p" ends inside its own Update, so it has no LateUpdate even in that first frame, while
    // "after" runs both calls in both frames.
    EXPECT_EQ(journal,
              (Lines{"p.Update", "p.OnDisable", "p.OnDestroy", "p.still running", "after.Update",
                     "after.LateUpdate", "after.Update", "after.LateUpdate"}));
}

// Destroys its own object when pressed, then gets the release of the same gesture.
class SelfDestroyingButton : public eng::Behaviour {
  public:
    // The counter belongs to the test and is held by pointer, so it can still be read once the
    // button is gone.
    explicit SelfDestroyingButton(int& ups) : ups_(&ups) {}
    // Drags are asked for although no drag handler is overridden, so the move in the gesture
    // concerns the destroyed object too.
    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kBeginDrag | eng::kDrag;
    }
    void OnPointerDown(const eng::PointerEvent&) override {
        engine().DestroyImmediate(gameObject());
    }
    void OnPointerUp(const eng::PointerEvent&) override { ++*ups_; }

  private:
    int* ups_;
};

TEST_F(Destruction, OwnObjectInsidePointerHandler) {
    int ups = 0;
    eng::Object& o = engine.CreateObject("button");
    o.AddBehaviour<eng::Image>();
    o.AddBehaviour<SelfDestroyingButton>(ups);
    eng::Ref<eng::Object> ref(o);
    // The whole gesture comes before a single Step, so no frame passes between the press that
    // destroys the button and its release.
    engine.input().Press({0, 0});
    engine.input().Move({30, 0});
    engine.input().Release({30, 0});
    engine.Step(1 / 60.f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ups, 0);
    // The point that was pressed must no longer hit the button's Image.
    EXPECT_EQ(engine.input().Raycast({0, 0}), nullptr);
}

// The owner is used only up to the destruction; after that the task touches nothing but the
// journal. The first wait makes the destruction happen while the engine is resuming the task in a
// frame.
eng::Task DestroyOwnObjectThenWait(eng::Behaviour* owner, Journal* j) {
    co_await eng::NextFrame{};
    owner->engine().DestroyImmediate(owner->gameObject());
    j->push_back("destroyed");
    co_await eng::NextFrame{};
    j->push_back("resumed after destruction");
}

TEST_F(Destruction, OwnObjectInsideFrameTask) {
    Probe& p = AddProbe(engine, journal, "p");
    p.noteFrames = false;
    engine.Step(1 / 60.f);
    eng::TaskHandle h = p.StartTask(DestroyOwnObjectThenWait(&p, &journal));
    journal.clear();
    engine.StepFrames(3);
    // The task runs on to its next wait, so "destroyed" is written, but it is never resumed from
    // there.
    EXPECT_EQ(journal, (Lines{"p.OnDisable", "p.OnDestroy", "destroyed"}));
    // The handle reads as done although the coroutine did not reach its end.
    EXPECT_TRUE(h.done());
}

TEST_F(Destruction, HooksThatDestroyWhatIsAlreadyDying) {
    // While the parent goes, on each child one behaviour removes itself in OnDisable and
    // another destroys its own object there: every behaviour must still end exactly once.
    eng::Object& parent = engine.CreateObject("parent");
    std::vector<eng::Ref<Probe>> all;
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        eng::Object& child = engine.CreateObject("child" + n, &parent);
        // "plain" comes after the two that destroy something, so each child also has a behaviour
        // that only suffers what its neighbours do.
        for (std::string kind : {"self", "object", "plain"}) {
            Probe& p = child.AddBehaviour<Probe>(journal, kind + n);
            p.noteFrames = false;
            if (kind == "self") p.onDisable = [this](Probe& me) { engine.DestroyBehaviour(me); };
            if (kind == "object") {
                p.onDisable = [this](Probe& me) { engine.DestroyImmediate(me.gameObject()); };
            }
            all.emplace_back(p);
        }
    }
    engine.Step(1 / 60.f);
    // Every OnDisable hook runs inside this call, so the nested destructions meet a tree that is
    // already being taken down.
    engine.DestroyImmediate(parent);
    for (auto& p : all) EXPECT_FALSE(p);
    for (int i = 0; i < 3; ++i) {
        for (std::string tag : {"self", "object", "plain"}) {
            tag += std::to_string(i);
            EXPECT_EQ(std::count(journal.begin(), journal.end(), tag + ".OnDestroy"), 1) << tag;
        }
    }
    EXPECT_TRUE(engine.FindAll<Probe>().empty());
    engine.StepFrames(2);  // nothing half-dead may be left in the frame
}

TEST_F(Destruction, DestroyedBehaviourIsDroppedFromFrames) {
    Probe& a = AddProbe(engine, journal, "a");
    Probe& b = a.gameObject().AddBehaviour<Probe>(journal, "b");
    engine.Step(1 / 60.f);
    // Only "b" goes; its object and "a" stay. It has already run one frame, so it has to be taken
    // out of the lists the frame works from.
    engine.DestroyBehaviour(b);
    journal.clear();
    engine.Step(1 / 60.f);
    EXPECT_EQ(journal, (Lines{"a.Update", "a.LateUpdate"}));
}

}  // namespace
