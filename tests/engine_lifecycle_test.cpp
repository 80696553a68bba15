// Behaviour lifecycle: which hooks run, in what order, and in which frame.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/Templates.h"

namespace {

using enginetest::AddProbe;
using enginetest::Journal;
using enginetest::Probe;
using Lines = std::vector<std::string>;

// Each test acts on probes, which write their hooks to the journal, and compares the lines. The
// whole list is compared, so an extra hook fails a test as surely as a missing one.
class Lifecycle : public ::testing::Test {
  protected:
    Journal journal;  // declared first: the engine's teardown still writes to it
    eng::Engine engine;

    // Returns the lines since the last call and empties the journal. Calling it without using the
    // result just discards what the set-up wrote.
    Lines Take() { return std::exchange(journal, {}); }
};

TEST_F(Lifecycle, OrderAcrossFramesFromCreationToDestruction) {
    Probe& a = AddProbe(engine, journal, "a");
    // Awake and OnEnable run while the probe is being added, before any frame. Start waits for the
    // first Step.
    EXPECT_EQ(Take(), (Lines{"a.Awake", "a.OnEnable"}));

    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"a.Start", "a.Update", "a.LateUpdate"}));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"a.Update", "a.LateUpdate"}));

    a.gameObject().SetActive(false);
    // The frame adds nothing: an inactive object gets no Update or LateUpdate, and OnDisable came
    // from SetActive itself.
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"a.OnDisable"}));

    a.gameObject().SetActive(true);
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"a.OnEnable", "a.Update", "a.LateUpdate"}));  // no second Start

    // Runs the closing hooks before it returns, with OnDisable ahead of OnDestroy because the
    // probe was still enabled.
    engine.DestroyImmediate(a.gameObject());
    EXPECT_EQ(Take(), (Lines{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(a.starts, 1);
}

// Start is a pass over all new behaviours, not a step before each one's first Update. So in its
// first Update "a" may rely on what "b" set up in Start.
TEST_F(Lifecycle, StartsOfOneFrameAllRunBeforeAnyUpdate) {
    AddProbe(engine, journal, "a");
    AddProbe(engine, journal, "b");
    Take();
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                             "b.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectWakesOnlyWhenActivated) {
    eng::Object& parent = engine.CreateObject("parent");
    // Done before the probe is added, so the child never counts as active and nothing wakes it at
    // creation.
    parent.SetActive(false);
    Probe& p = AddProbe(engine, journal, "p", &parent);
    engine.StepFrames(2);
    EXPECT_TRUE(journal.empty());

    // Activation wakes it at once, as creation would have done, and Start again waits for the next
    // frame.
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"p.Awake", "p.OnEnable"}));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"p.Start", "p.Update", "p.LateUpdate"}));
    EXPECT_EQ(p.starts, 1);
}

TEST_F(Lifecycle, NeverWokenBehaviourGetsNoDestroy) {
    eng::Object& o = engine.CreateObject("o");
    o.SetActive(false);
    // Added to an inactive object, so it has had no Awake. OnDestroy is the counterpart of Awake
    // and is left out with it.
    o.AddBehaviour<Probe>(journal, "p");
    engine.DestroyImmediate(o);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, EnableFollowsOwnFlagAndHierarchy) {
    // Each row: an operation and the journal it must produce for the child's probe.
    eng::Object& parent = engine.CreateObject("parent");
    Probe& c = AddProbe(engine, journal, "c", &parent);
    eng::Object& child = c.gameObject();
    // Gets Start out of the way, so that the rows below produce enable and disable hooks alone.
    engine.Step(1 / 60.f);
    c.noteFrames = false;
    Take();

    struct Row {
        const char* what;
        std::function<void()> act;
        Lines expected;
    };
    // The rows run in order, and each starts from the state the one before left. A hook is due
    // only when the combined state changes, that is, the behaviour's own flag together with the
    // active state of its object and all ancestors. Switching one part while another is already
    // off gives an empty journal.
    std::vector<Row> rows = {
        {"disable behaviour", [&] { c.set_enabled(false); }, {"c.OnDisable"}},
        {"disable again", [&] { c.set_enabled(false); }, {}},
        {"deactivate parent while disabled", [&] { parent.SetActive(false); }, {}},
        {"enable behaviour under inactive parent", [&] { c.set_enabled(true); }, {}},
        {"activate parent", [&] { parent.SetActive(true); }, {"c.OnEnable"}},
        {"deactivate child", [&] { child.SetActive(false); }, {"c.OnDisable"}},
        {"deactivate parent over inactive child", [&] { parent.SetActive(false); }, {}},
        {"activate parent, child still inactive", [&] { parent.SetActive(true); }, {}},
        {"activate child", [&] { child.SetActive(true); }, {"c.OnEnable"}},
        {"deactivate parent", [&] { parent.SetActive(false); }, {"c.OnDisable"}},
    };
    for (auto& row : rows) {
        row.act();
        EXPECT_EQ(Take(), row.expected) << row.what;
    }
    // The last row switched off the parent only, so the child keeps its own flag and is still
    // inactive in the hierarchy.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
}

TEST_F(Lifecycle, DisabledBehaviourStartsOnlyOnceEnabled) {
    Probe& p = AddProbe(engine, journal, "p");
    // Switched off before its first frame. Three frames pass without a Start, and the Start is not
    // lost: it comes in the first frame in which the probe is enabled.
    p.set_enabled(false);
    engine.StepFrames(3);
    EXPECT_EQ(Take(), (Lines{"p.Awake", "p.OnEnable", "p.OnDisable"}));

    p.set_enabled(true);
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"p.OnEnable", "p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(Lifecycle, CreatedInUpdateStartsBeforeLateUpdateAndUpdatesNextFrame) {
    Probe& spawner = AddProbe(engine, journal, "spawner");
    engine.Step(1 / 60.f);
    Take();
    spawner.onUpdate = [&](Probe&) {
        spawner.onUpdate = nullptr;
        AddProbe(engine, journal, "fresh");
    };
    engine.Step(1 / 60.f);
    // The new probe misses this frame's Update but gets Start and LateUpdate, so its first
    // LateUpdate comes before its first Update. From the next frame on it takes its normal place
    // after the spawner.
    EXPECT_EQ(Take(), (Lines{"spawner.Update", "fresh.Awake", "fresh.OnEnable", "fresh.Start",
                             "spawner.LateUpdate", "fresh.LateUpdate"}));
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(),
              (Lines{"spawner.Update", "fresh.Update", "spawner.LateUpdate", "fresh.LateUpdate"}));
}

// Creates a probe from inside a task and not from a hook. It takes pointers because the body goes
// on after the call has returned, so the engine and the journal must outlive the task.
eng::Task SpawnNextFrame(eng::Engine* engine, Journal* journal) {
    co_await eng::NextFrame{};
    journal->push_back("task");
    AddProbe(*engine, *journal, "fromTask");
}

TEST_F(Lifecycle, CreatedInFrameTaskStartsBeforeLateUpdate) {
    Probe& owner = AddProbe(engine, journal, "owner");
    engine.Step(1 / 60.f);
    // Started between frames, so the task resumes in the next Step.
    owner.StartTask(SpawnNextFrame(&engine, &journal));
    Take();
    engine.Step(1 / 60.f);
    // Tasks resume after the Updates and before the second pass of Starts. What a task creates can
    // therefore still take part in this frame's LateUpdate.
    EXPECT_EQ(Take(), (Lines{"owner.Update", "task", "fromTask.Awake", "fromTask.OnEnable",
                             "fromTask.Start", "owner.LateUpdate", "fromTask.LateUpdate"}));
}

TEST_F(Lifecycle, CreatedInLateUpdateStartsNextFrameBeforeItsUpdate) {
    Probe& spawner = AddProbe(engine, journal, "spawner");
    engine.Step(1 / 60.f);
    spawner.onLateUpdate = [&](Probe&) {
        spawner.onLateUpdate = nullptr;
        AddProbe(engine, journal, "late");
    };
    Take();
    engine.Step(1 / 60.f);
    // Created after that second pass, so "late" wakes at once but gets neither Start nor
    // LateUpdate in this frame.
    EXPECT_EQ(Take(),
              (Lines{"spawner.Update", "spawner.LateUpdate", "late.Awake", "late.OnEnable"}));
    engine.Step(1 / 60.f);
    // Its Start comes ahead of even the spawner's Update, and after that it takes part in the
    // whole frame.
    EXPECT_EQ(Take(), (Lines{"late.Start", "spawner.Update", "late.Update", "spawner.LateUpdate",
                             "late.LateUpdate"}));
}

TEST_F(Lifecycle, ApplicationEventsReachActiveEnabledBehavioursOnly) {
    AddProbe(engine, journal, "on");
    Probe& off = AddProbe(engine, journal, "off");
    Probe& hidden = AddProbe(engine, journal, "hidden");
    // One probe is switched off by its own flag and the other through its object. Either is enough
    // to keep the application events away.
    off.set_enabled(false);
    hidden.gameObject().SetActive(false);
    Take();

    engine.SendApplicationPause(true);
    engine.SendApplicationPause(false);
    engine.SendApplicationFocus(false);
    engine.SendApplicationFocus(true);
    // Quitting notifies the behaviours at once and leaves a flag that can be asked for afterwards.
    engine.Quit();
    engine.Quit();  // only once
    EXPECT_EQ(Take(), (Lines{"on.Pause", "on.Unpause", "on.Blur", "on.Focus", "on.Quit"}));
    EXPECT_TRUE(engine.quitRequested());
}

// Other is a type that no probe matches, and Derived is a Probe under another type. Together they
// show that lookup goes by type and accepts derived ones.
class Other : public eng::Behaviour {};
class Derived : public Probe {
  public:
    using Probe::Probe;
};

TEST_F(Lifecycle, AddGetAndRemoveBehaviours) {
    eng::Object& o = engine.CreateObject("o");
    Derived& d = o.AddBehaviour<Derived>(journal, "d");
    EXPECT_EQ(o.GetBehaviour<Probe>(), &d);  // found through its base
    EXPECT_EQ(o.GetBehaviour<Other>(), nullptr);
    // The first call finds none and adds one. The second finds that one and adds nothing, which
    // the count of two behaviours confirms.
    Other& other = o.GetOrAddBehaviour<Other>();
    EXPECT_EQ(&o.GetOrAddBehaviour<Other>(), &other);
    EXPECT_EQ(o.behaviours().size(), 2u);
    EXPECT_EQ(d.GetBehaviour<Other>(), &other);
    EXPECT_EQ(&d.gameObject(), &o);
    Take();

    // The Ref watches the behaviour and not its object: it turns false below although the object
    // lives on.
    eng::Ref<Probe> ref(d);
    // Removes one behaviour with its closing hooks at once, and leaves the object and its other
    // behaviours in place.
    engine.DestroyBehaviour(d);
    EXPECT_EQ(Take(), (Lines{"d.OnDisable", "d.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.GetBehaviour<Probe>(), nullptr);
    EXPECT_EQ(o.GetBehaviour<Other>(), &other);
    EXPECT_FALSE(o.destroyed());
    // No hook of the removed probe may still be called in later frames.
    engine.StepFrames(2);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, BehavioursInChildrenSkipInactiveUnlessAsked) {
    eng::Object& root = engine.CreateObject("root");
    Probe& a = AddProbe(engine, journal, "a", &root);
    Probe& b = AddProbe(engine, journal, "b", &a.gameObject());
    Probe& c = AddProbe(engine, journal, "c", &root);
    c.gameObject().SetActive(false);
    // The search goes depth first: "b" under "a" comes before "c", which is a sibling of "a". The
    // inactive "c" appears only when the argument asks for it.
    EXPECT_EQ(root.GetBehavioursInChildren<Probe>(), (std::vector<Probe*>{&a, &b}));
    EXPECT_EQ(root.GetBehavioursInChildren<Probe>(true), (std::vector<Probe*>{&a, &b, &c}));
    EXPECT_EQ(root.GetBehaviourInChildren<Probe>(), &a);
}

// ---- templates ----

class TemplateWake : public Lifecycle {
  protected:
    // Registers a template whose function builds the tree each time it is instantiated. The
    // function keeps a pointer to the fixture for the journal and the engine, so it must not be
    // run after the fixture has gone.
    const eng::Template& Panel() {
        return engine.templates().Add("ui", "panel", [this](eng::Object& root) {
            Probe& top = root.AddBehaviour<Probe>(journal, "top");
            top.value = 7;  // set after adding: Awake must still see it
            for (const char* name : {"left", "right"}) {
                Probe& p = AddProbe(engine, journal, name, &root);
                // Set after AddProbe has returned. On an object outside a template Awake would
                // have run by then and would have missed it.
                p.value = 3;
            }
        });
    }
};

TEST_F(TemplateWake, AwakeSeesTheFinishedTreeAndFields) {
    eng::Object& made = engine.templates().Instantiate(Panel());
    EXPECT_EQ(made.name(), "panel");
    // Each behaviour gets its Awake and OnEnable together before the next one wakes, with the root
    // ahead of its children.
    EXPECT_EQ(Take(), (Lines{"top.Awake", "top.OnEnable", "left.Awake", "left.OnEnable",
                             "right.Awake", "right.OnEnable"}));
    auto* top = made.GetBehaviour<Probe>();
    EXPECT_EQ(top->valueAtAwake, 7);
    // The children were made after the root's probe was added, yet its Awake counts both, because
    // no hook runs until the building function is done.
    EXPECT_EQ(top->childCountAtAwake, 2);
    EXPECT_EQ(made.child(0)->GetBehaviour<Probe>()->valueAtAwake, 3);
    engine.Step(1 / 60.f);
    EXPECT_EQ(top->starts, 1);
}

TEST_F(TemplateWake, NestedInstancesWakeWhenTheOutermostIsDone) {
    const eng::Template& inner = Panel();
    const eng::Template& outer = engine.templates().Add("", "screen", [&](eng::Object& root) {
        // Ends one build inside another. The inner tree must not wake here, since the outer one is
        // still incomplete.
        engine.templates().Instantiate(inner, &root);
        Probe& s = root.AddBehaviour<Probe>(journal, "screen");
        s.value = 9;
    });
    eng::Object& made = engine.templates().Instantiate(outer);
    // The inner behaviours come first because they were added first: the order follows the adding
    // and not the depth in the tree.
    EXPECT_EQ(Take(), (Lines{"top.Awake", "top.OnEnable", "left.Awake", "left.OnEnable",
                             "right.Awake", "right.OnEnable", "screen.Awake", "screen.OnEnable"}));
    // The panel's probes sit on child objects, so this finds the one on the outer root. Its value
    // of 9 was set last of all, and Awake still saw it.
    EXPECT_EQ(made.GetBehaviour<Probe>()->valueAtAwake, 9);
}

TEST_F(TemplateWake, TogglingInsideTheBuildDoesNotWakeEarly) {
    const eng::Template& t = engine.templates().Add("", "toggled", [&](eng::Object& root) {
        Probe& p = root.AddBehaviour<Probe>(journal, "p");
        // Outside a build each of these switches could call hooks. Inside it only the final state
        // counts, so the result is a single Awake and OnEnable with no OnDisable.
        p.set_enabled(false);
        p.set_enabled(true);
        root.SetActive(false);
        root.SetActive(true);
        // Set after all the switching, so an Awake brought on by any of it would have seen another
        // value than 5.
        p.value = 5;
    });
    eng::Object& made = engine.templates().Instantiate(t);
    EXPECT_EQ(Take(), (Lines{"p.Awake", "p.OnEnable"}));
    EXPECT_EQ(made.GetBehaviour<Probe>()->valueAtAwake, 5);
}

TEST_F(TemplateWake, DisabledInBuildAwakesWithoutEnable) {
    const eng::Template& t = engine.templates().Add("", "quiet", [&](eng::Object& root) {
        // Awake does not depend on the enabled flag, but OnEnable and Start do: even a full frame
        // later the journal holds Awake alone.
        root.AddBehaviour<Probe>(journal, "p").set_enabled(false);
    });
    engine.templates().Instantiate(t);
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"p.Awake"}));
}

TEST_F(TemplateWake, UnderInactiveParentWakesOnActivation) {
    eng::Object& holder = engine.CreateObject("holder");
    // The tree is finished but has nothing active above it, so waking is put off a second time,
    // until the holder is activated. The order is then the same as for a direct instantiation.
    holder.SetActive(false);
    engine.templates().Instantiate(Panel(), &holder);
    EXPECT_TRUE(journal.empty());
    holder.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"top.Awake", "top.OnEnable", "left.Awake", "left.OnEnable",
                             "right.Awake", "right.OnEnable"}));
}

TEST_F(TemplateWake, InstantiatedInUpdateStartsThatFrame) {
    Probe& spawner = AddProbe(engine, journal, "spawner");
    engine.Step(1 / 60.f);
    const eng::Template& t = Panel();
    spawner.onUpdate = [&](Probe&) {
        spawner.onUpdate = nullptr;
        engine.templates().Instantiate(t);
    };
    // Keeps the spawner's own frame lines out, so the list below holds the panel's hooks alone.
    spawner.noteFrames = false;
    Take();
    engine.Step(1 / 60.f);
    // The whole tree wakes inside the spawner's Update, then gets its Starts and LateUpdates in
    // the same frame. No Update is noted, as for a single probe created there.
    EXPECT_EQ(Take(),
              (Lines{"top.Awake", "top.OnEnable", "left.Awake", "left.OnEnable", "right.Awake",
                     "right.OnEnable", "top.Start", "left.Start", "right.Start", "top.LateUpdate",
                     "left.LateUpdate", "right.LateUpdate"}));
}

TEST(Templates, NamedAndByFolderInAddedOrder) {
    eng::Engine engine;
    auto& t = engine.templates();
    // The references are kept across later Adds and compared by address below, so adding a
    // template must not move the earlier ones.
    const eng::Template& a = t.Add("blocks", "a", {});
    t.Add("other", "x", {});
    const eng::Template& b = t.Add("blocks", "b", {});
    EXPECT_EQ(t.Get("x")->folder, "other");
    EXPECT_EQ(t.Get("missing"), nullptr);
    // The folder filter leaves out "x", which was added between the two, and keeps the order of
    // adding. An unknown folder gives an empty list, while an unknown name gives null.
    EXPECT_EQ(t.LoadAll("blocks"), (std::vector<const eng::Template*>{&a, &b}));
    EXPECT_TRUE(t.LoadAll("none").empty());

    eng::Object& parent = engine.CreateObject("parent");
    // A template without a building function still makes an object, with the template's name and
    // under the given parent.
    eng::Object& made = t.Instantiate(b, &parent);
    EXPECT_EQ(made.parent(), &parent);
    EXPECT_EQ(made.name(), "b");
}

}  // namespace
