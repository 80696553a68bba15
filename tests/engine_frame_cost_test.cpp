// The shortcuts that make a frame cheap give the same answers as the long way: placements
// found top down match each object's own world corners, the cached active flag matches a
// walk up the parents, the kept rectangles match those worked out from the root, the draw list's
// revision rises exactly when what it shows changes, and the name index, the kept FindAll answers
// and the list of behaviours to update match a walk of the whole scene.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace {

// The placement an item of this object must have, from the object's own world corners.
void ExpectPlacedLikeItsCorners(const eng::Object& o, const eng::DrawItem& item) {
    // The corners go round the rectangle: from c[0], c[1] lies along the width and c[3] along the
    // height, with c[2] opposite. The centre is therefore the middle of the diagonal from c[0] to
    // c[2], and the two edge lengths are the size, which stays positive under a negative scale.
    eng::Vec3 c[4];
    o.WorldCorners(c);
    eng::Vec2 right = (c[1] - c[0]).xy(), up = (c[3] - c[0]).xy();
    const float tolerance = 2e-3f;
    EXPECT_NEAR(item.center.x, (c[0].x + c[2].x) / 2, tolerance);
    EXPECT_NEAR(item.center.y, (c[0].y + c[2].y) / 2, tolerance);
    EXPECT_NEAR(item.size.x, right.Magnitude(), tolerance);
    EXPECT_NEAR(item.size.y, up.Magnitude(), tolerance);
    // The direction of the bottom edge in degrees, so a mirrored x scale shows up as half a turn.
    float turn = std::atan2(right.y, right.x) * 180.0f / 3.14159265f;
    // Compares angles round the circle: 359.999 against 0 leaves a remainder of -0.001 and passes,
    // where a plain difference would fail.
    EXPECT_NEAR(std::remainder(item.rotation - turn, 360.0f), 0, 1e-2);
}

TEST(FramePlacement, NestedTurnsScalesAndStretchedAnchorsMatchTheWorldCorners) {
    struct Level {
        eng::Vec3 position, scale;
        float degrees;
        eng::Vec2 anchorMin, anchorMax, pivot, size;
    };
    // Each row is the parent of the next, so turns and scales pile up. Between them the rows cover
    // anchors stretched fully and in part, a corner anchor, pivots off the centre, uneven scales
    // and a mirrored x axis.
    const std::vector<Level> levels = {
        {{540, 960, 0}, {1, 1, 1}, 0, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1080, 1920}},
        {{-100, 40, 0}, {1.5f, 0.75f, 1}, 20, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -60}},
        {{30, -20, 0}, {0.8f, 0.8f, 1}, -35, {0, 1}, {0, 1}, {0, 1}, {300, 120}},
        {{12, 7, 0}, {2, 1, 1}, 90, {0.2f, 0.1f}, {0.8f, 0.4f}, {0.25f, 0.75f}, {10, 5}},
        {{-3, 9, 0}, {-1, 1, 1}, 180, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {64, 32}},
    };
    eng::Engine engine;
    std::vector<eng::Object*> chain;
    eng::Object* parent = nullptr;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        eng::Object& o = engine.CreateObject("level " + std::to_string(i), parent);
        o.SetAnchors(l.anchorMin, l.anchorMax);
        o.set_pivot(l.pivot);
        o.SetSize(l.size);
        o.set_localScale(l.scale);
        o.set_localRotation(eng::Quat::AngleAxis(l.degrees, {0, 0, 1}));
        o.set_localPosition(l.position);
        o.AddBehaviour<eng::Image>("rect");
        o.AddBehaviour<eng::Label>("text " + std::to_string(i), 30);
        // Kept from the root down, so chain[i] is the object made from levels[i].
        chain.push_back(&o);
        parent = &o;
    }
    const eng::DrawList& list = engine.BuildDrawList();
    // Each level draws two items, one for its Image and one for its Label.
    ASSERT_EQ(list.items.size(), 2 * levels.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(chain[i]->name());
        auto items = list.ByObject(chain[i]->name());
        // Must stop on a wrong count, as both entries are read below.
        ASSERT_EQ(items.size(), 2u);
        ExpectPlacedLikeItsCorners(*chain[i], *items[0]);
        ExpectPlacedLikeItsCorners(*chain[i], *items[1]);
        // The second item is the Label, added after the Image. Its font grows with the vertical
        // world scale, taken without sign: level 1 has a y scale of 0.75, so 30 becomes 22.5.
        EXPECT_NEAR(items[1]->fontSize, 30 * std::fabs(chain[i]->lossyScale().y), 1e-3);
    }
}

// The active flag as the engine defines it, by walking up.
bool ActiveByWalking(const eng::Object& o) {
    // Starts at the object itself, so its own flag counts along with those of its ancestors, and a
    // destroyed ancestor makes everything below it inactive.
    for (const eng::Object* p = &o; p; p = p->parent()) {
        if (!p->activeSelf() || p->destroyed()) return false;
    }
    return true;
}

TEST(ActiveFlag, FollowsEveryActivationReparentingAndDestructionOfAnAncestor) {
    eng::Engine engine;
    std::vector<eng::Ref<eng::Object>> objects;
    // The seed is fixed, so a failing step comes up again on the next run.
    std::mt19937 random(20240611);
    // Handles of destroyed objects stay in the list, so this can return null and each case has to
    // test for it.
    auto pick = [&]() -> eng::Object* {
        eng::Object* o = objects[random() % objects.size()].get();
        return o;
    };
    objects.emplace_back(engine.CreateObject("root"));
    for (int step = 0; step < 600; ++step) {
        eng::Object* o = pick();
        switch (random() % 6) {
            case 0:
            case 1:
                if (o) objects.emplace_back(engine.CreateObject("o" + std::to_string(step), o));
                break;
            case 2:
            case 3:
                if (o) o->SetActive(!o->activeSelf());
                break;
            case 4:
                // The target may be the object itself or one of its own descendants. SetParent
                // must never make a loop of that, or the walk up the parents would not end.
                if (eng::Object* to = pick(); o && to) o->SetParent(to);
                break;
            case 5:
                if (o && step % 2 == 0) {
                    // Compared once more just before the destruction, while the flag can still be
                    // either true or false.
                    ASSERT_EQ(o->activeInHierarchy(), ActiveByWalking(*o));
                    engine.DestroyImmediate(*o);  // its memory lives until the frame ends
                    ASSERT_FALSE(o->activeInHierarchy());
                }
                break;
        }
        // Frames come only now and then, so most checks run between frames, while the flag has to
        // be right straight after each change.
        if (step % 50 == 0) engine.Step(1 / 60.0f);
        // Looks at every live object and not just the one changed, because a change to an ancestor
        // shows in everything below it.
        for (const auto& ref : objects) {
            if (const eng::Object* live = ref.get()) {
                ASSERT_EQ(live->activeInHierarchy(), ActiveByWalking(*live))
                    << live->name() << " after step " << step;
            }
        }
    }
}

// The rectangle as the engine defines it, worked out from the root down.
eng::Rect RectFromTheRoot(const eng::Object& o) {
    // Gathered from the object upwards and then read backwards. The root is worked out in an empty
    // rectangle, as it has no parent, and each later object in the result of the one above it.
    std::vector<const eng::Object*> chain;
    for (const eng::Object* p = &o; p; p = p->parent()) chain.push_back(p);
    eng::Rect rect{};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) rect = (*it)->RectIn(rect);
    return rect;
}

void ExpectSameRect(const eng::Rect& kept, const eng::Rect& worked, const std::string& what) {
    // Equal to the last bit, with no tolerance: a kept rectangle must come from the same
    // arithmetic as a new one.
    EXPECT_EQ(kept.x, worked.x) << what;
    EXPECT_EQ(kept.y, worked.y) << what;
    EXPECT_EQ(kept.width, worked.width) << what;
    EXPECT_EQ(kept.height, worked.height) << what;
}

TEST(KeptRectangles, FollowEverySizeAnchorPivotAndParentChangeOfAnAncestor) {
    eng::Engine engine;
    std::vector<eng::Ref<eng::Object>> objects;
    std::mt19937 random(20261225);
    // Lengths start below zero, so negative sizes are tried as well.
    std::uniform_real_distribution<float> unit(0, 1), length(-50, 400);
    auto pick = [&]() { return objects[random() % objects.size()].get(); };
    objects.emplace_back(engine.CreateObject("root"));
    for (int step = 0; step < 800; ++step) {
        eng::Object* o = pick();
        if (!o) continue;
        switch (random() % 7) {
            case 0:
            case 1:
                objects.emplace_back(engine.CreateObject("o" + std::to_string(step), o));
                break;
            case 2:
                o->SetSize({length(random), length(random)});
                break;
            case 3: {
                // Each part of low is at most 0.5 and the upper anchor adds at most 0.5 more, so
                // the anchors stay within 0 to 1 and never cross: 0.3 with 0.4 added gives 0.3 to
                // 0.7.
                const eng::Vec2 low{unit(random) / 2, unit(random) / 2};
                o->SetAnchors(low, {low.x + unit(random) / 2, low.y + unit(random) / 2},
                              {length(random) / 10, 0}, {0, length(random) / 10});
                break;
            }
            case 4:
                o->set_pivot({unit(random), unit(random)});
                break;
            case 5:
                // May be the object itself or a descendant here too, so this also depends on
                // SetParent refusing to make a loop.
                if (eng::Object* to = pick()) o->SetParent(to);
                break;
            case 6:
                // The root has no parent and is spared. Everything else is made beneath it, so
                // losing it would leave nothing to check.
                if (step % 3 == 0 && o->parent()) engine.DestroyImmediate(*o);
                // Changes the size under the whole tree without touching any object, so kept
                // rectangles must notice that too. The height runs from 1870 to 2320.
                if (step % 3 == 1) engine.SetCanvasSize({1080, 1920 + length(random)});
                break;
        }
        if (step % 40 == 0) engine.Step(1 / 60.0f);
        for (const auto& ref : objects) {
            const eng::Object* live = ref.get();
            if (!live) continue;
            ExpectSameRect(live->rect(), RectFromTheRoot(*live),
                           live->name() + " after step " + std::to_string(step));
            // The comparisons do not stop the test themselves. Without this, one stale rectangle
            // would be reported again for many objects and steps.
            if (HasFailure()) return;
        }
    }
}

class DrawRevision : public ::testing::Test {
  protected:
    // Must stay first: members are initialised in the order they are declared, and the three below
    // are made from it.
    eng::Engine engine;
    eng::Object& card = engine.CreateObject("card");
    eng::Image& image = card.AddBehaviour<eng::Image>("panel");
    eng::Label& label = card.AddBehaviour<eng::Label>("Hello", 40);

    std::uint64_t Revision() {
        // A frame has to run, since the revision belongs to the list that the frame leaves behind.
        engine.Step(1 / 60.0f);
        return engine.lastDrawList().revision;
    }
};

TEST_F(DrawRevision, StaysWhileNothingShownChangesAndRisesOnEachChange) {
    const std::uint64_t first = Revision();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(Revision(), first);
    EXPECT_EQ(Revision(), first);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up, each applied on top of those before it. Each must alter something
    // visible, or the revision would rightly stay where it was.
    const std::vector<Change> changes = {
        {"colour",
         [&] {
             image.color = {1, 0, 0, 1};
         }},
        {"text", [&] { label.text = "Hello!"; }},
        {"position",
         [&] {
             card.set_localPosition({5, 0, 0});
         }},
        {"size",
         [&] {
             card.SetSize({101, 100});
         }},
        {"fill", [&] { image.fillAmount = 0.5f; }},
        {"sprite", [&] { image.sprite = "button"; }},
        {"a label gone", [&] { label.set_enabled(false); }},
        {"a label back", [&] { label.set_enabled(true); }},
        {"hidden", [&] { card.SetActive(false); }},
        {"shown", [&] { card.SetActive(true); }},
    };
    std::uint64_t last = first;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const std::uint64_t now = Revision();
        EXPECT_GT(now, last);
        EXPECT_EQ(Revision(), now);  // and stays there
        last = now;
    }
    // The list rewritten in place equals one built from scratch.
    eng::Engine fresh;
    // Repeats by hand where the changes above end. Those that cancel out, such as hidden and
    // shown, are left out; a new lasting change in the table must be added here too.
    eng::Object& same = fresh.CreateObject("card");
    same.set_localPosition({5, 0, 0});
    same.SetSize({101, 100});
    auto& i2 = same.AddBehaviour<eng::Image>("button", eng::Color{1, 0, 0, 1});
    i2.fillAmount = 0.5f;
    same.AddBehaviour<eng::Label>("Hello!", 40);
    // Only the items are compared, because the revision depends on how many changes an engine has
    // been through.
    EXPECT_EQ(fresh.BuildDrawList().items, engine.lastDrawList().items);
}

TEST_F(DrawRevision, ASetBackToWhatItShowedStillCountsAsNoChange) {
    const std::uint64_t first = Revision();
    // Changed and put back with no frame between. The revision must follow what the frames show,
    // not how often the field is written.
    image.color = {0.5f, 0.5f, 0.5f, 1};
    image.color = {1, 1, 1, 1};
    EXPECT_EQ(Revision(), first);
}

// What a frame's Update pass reached, in order.
struct Journal {
    // Used only to compare identity and order, one entry for each Update call.
    std::vector<const eng::Behaviour*> updated;
};

class Counted : public eng::Behaviour {
  public:
    // Holds the journal by reference, so the journal must be there for every frame that updates
    // this behaviour.
    explicit Counted(Journal& journal) : journal_(journal) {}
    eng::Ref<eng::Object> activate;  // set active in the next Update

  protected:
    void Update() override {
        journal_.updated.push_back(this);
        // Happens in the middle of the engine's pass over the behaviours, which is the difficult
        // moment for a kept list. The handle is emptied afterwards, so each request works once.
        if (eng::Object* o = activate.get()) o->SetActive(true);
        activate.reset();
    }

  private:
    Journal& journal_;
};
class Quiet : public eng::Behaviour {};  // no Update of its own

// Depth first, an object before its children and the children in sibling order. An inactive object
// hides its whole branch, so with equal names the first active one on this path is the answer.
eng::Object* FirstByWalking(eng::Object& o, const std::string& name) {
    if (!o.activeSelf() || o.destroyed()) return nullptr;
    if (o.name() == name) return &o;
    for (eng::Object* c : o.children()) {
        if (eng::Object* hit = FirstByWalking(*c, name)) return hit;
    }
    return nullptr;
}

// Under random creations, renames, activations, moves and destructions, the name index, the
// kept answers of FindAll and the list of behaviours to update agree with a walk of the whole
// scene.
TEST(Lookups, AgreeWithAWalkOfTheWholeSceneUnderEveryChange) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    // No draw list is looked at here, so 1500 frames need not build one.
    engine.SetBuildDrawList(false);
    Journal journal;
    std::vector<eng::Ref<eng::Object>> objects;
    // Dead handles are left in place and skipped when read, so the order stays that of creation,
    // which both expected lists depend on.
    std::vector<eng::Ref<Counted>> counted;  // creation order
    std::mt19937 random(20261225);
    const std::vector<std::string> names{"a", "b", "c", "d"};
    auto pick = [&]() { return objects[random() % objects.size()].get(); };
    objects.emplace_back(engine.CreateObject("a"));
    int reached = 0;  // frames with behaviours to find and to update
    for (int step = 0; step < 1500; ++step) {
        // Unlike in the tests above, dead handles go before each pick, so o is not null. The root
        // is never destroyed, so the list is never empty.
        std::erase_if(objects, [](const eng::Ref<eng::Object>& r) { return !r; });
        eng::Object* o = pick();
        switch (random() % 9) {
            case 0:
            case 1: {
                eng::Object& made = engine.CreateObject(names[random() % names.size()], o);
                objects.emplace_back(made);
                // About two objects in three get a Counted. The others get a Quiet, which must
                // never turn up in the update pass.
                if (random() % 3) {
                    counted.emplace_back(made.AddBehaviour<Counted>(journal));
                } else {
                    made.AddBehaviour<Quiet>();
                }
                break;
            }
            case 2:
                // Four names for the whole scene make duplicates common, so Find keeps having to
                // choose the first of several.
                o->set_name(names[random() % names.size()]);
                break;
            case 3:
            case 4:
                // The root stays active, since switching it off would leave nothing to find or
                // update.
                if (o->parent()) o->SetActive(!o->activeSelf());
                break;
            case 5:
                if (eng::Object* to = pick(); to && o->parent()) o->SetParent(to);
                break;
            case 6:
                // Changes no name and no flag, yet it can change which of several equal names
                // comes first.
                o->SetSiblingIndex(static_cast<int>(random() % 4));
                break;
            case 7:
                // Switches only the behaviour. It leaves the update list, but FindAll must go on
                // returning it.
                if (auto* c = o->GetBehaviour<Counted>()) c->set_enabled(!c->enabled());
                break;
            case 8:
                if (step % 3 == 0 && o->parent()) engine.DestroyImmediate(*o);
                break;
        }
        if (auto* c = counted.empty() ? nullptr : counted[random() % counted.size()].get()) {
            if (random() % 8 == 0) c->activate = pick();  // mid-pass, as game code does
        }
        // Who the pass must reach, in creation order, before the frame (activations made by
        // the pass itself reach those after the one that makes them; none is drawn here).
        std::vector<const eng::Behaviour*> due;
        bool activatesMidPass = false;
        for (const auto& ref : counted) {
            if (Counted* c = ref.get(); c && c->isActiveAndEnabled()) {
                due.push_back(c);
                // Only behaviours that will run this frame are asked, because a request held by an
                // inactive one stays unused for now.
                activatesMidPass = activatesMidPass || c->activate.get();
            }
        }
        journal.updated.clear();
        engine.Step(1 / 60.0f);
        // With an activation during the pass, the list made beforehand may be too short, so the
        // comparison is left out. The next test covers that case with a fixed scene.
        if (!activatesMidPass) {
            ASSERT_EQ(journal.updated, due) << "step " << step;
        }
        for (const std::string& name : names) {
            eng::Object* walked = nullptr;
            // Roots are searched in their own order and the first hit ends the search; with none,
            // Find must return null.
            for (eng::Object* root : engine.roots()) {
                if ((walked = FirstByWalking(*root, name))) break;
            }
            ASSERT_EQ(engine.Find(name), walked) << name << " after step " << step;
        }
        std::vector<Counted*> all;
        for (const auto& ref : counted) {
            // Asks whether the object is active, not whether the behaviour is enabled, which is
            // where this list differs from due.
            if (Counted* c = ref.get(); c && c->gameObject().activeInHierarchy()) all.push_back(c);
        }
        ASSERT_EQ(engine.FindAll<Counted>(), all) << "after step " << step;
        // Adds one for each frame in which both lists had something in them.
        reached += !all.empty() && !journal.updated.empty();
    }
    // Comparing empty lists proves nothing, so more than 1000 of the 1500 steps must have had
    // behaviours at work.
    EXPECT_GT(reached, 1000) << "the scene stayed too small to say much";
}

// A behaviour activated by an Update earlier in the same pass is reached in that pass if it
// comes later in creation order, and on the next frame otherwise, as a walk of every
// behaviour would have it.
TEST(Lookups, AnUpdateActivatedMidPassRunsThisFrameOnlyIfItComesLater) {
    for (const bool later : {true, false}) {
        SCOPED_TRACE(later ? "later" : "earlier");
        eng::Engine engine;
        engine.SetBuildDrawList(false);
        Journal journal;
        eng::Object& earlyObject = engine.CreateObject("early");
        Counted& early = earlyObject.AddBehaviour<Counted>(journal);
        Counted& activator = engine.CreateObject("activator").AddBehaviour<Counted>(journal);
        eng::Object& lateObject = engine.CreateObject("late");
        Counted& late = lateObject.AddBehaviour<Counted>(journal);
        engine.Step(1 / 60.0f);  // all started
        // The sleeper stands after the activator in creation order in the first round and before
        // it in the second; all else is the same.
        eng::Object& sleeper = later ? lateObject : earlyObject;
        sleeper.SetActive(false);
        engine.Step(1 / 60.0f);  // and off the list
        activator.activate = eng::Ref<eng::Object>(sleeper);
        journal.updated.clear();
        engine.Step(1 / 60.0f);
        // When the activator runs, the pass has already gone by the place of "early", so waking it
        // adds nothing to this frame. "late" is still ahead and is reached.
        const std::vector<const eng::Behaviour*> thisFrame =
            later ? std::vector<const eng::Behaviour*>{&early, &activator, &late}
                  : std::vector<const eng::Behaviour*>{&activator, &late};
        EXPECT_EQ(journal.updated, thisFrame);
        journal.updated.clear();
        engine.Step(1 / 60.0f);
        // From the next frame on both rounds agree: all three run, and the woken one is back in
        // its place by creation, not at the end.
        EXPECT_EQ(journal.updated, (std::vector<const eng::Behaviour*>{&early, &activator, &late}));
    }
}

}  // namespace
