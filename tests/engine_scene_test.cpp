// Scene objects: names, active flags, children and their order, re-parenting, lookups.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/DrawList.h"
#include "platform/Widgets.h"

namespace {

using enginetest::AddProbe;
using enginetest::Journal;
using enginetest::Probe;

// Keeps the order of the list it is given, so a comparison of its result checks order as well as
// membership. Each pointer is dereferenced, so the list must hold no null.
std::vector<std::string> Names(const std::vector<eng::Object*>& objects) {
    std::vector<std::string> out;
    for (auto* o : objects) out.push_back(o->name());
    return out;
}

// Builds the draw list afresh on each call, so a change of order shows without stepping a frame.
// An object that draws nothing has no entry here.
std::vector<std::string> DrawnNames(eng::Engine& engine) {
    std::vector<std::string> out;
    for (const auto& item : engine.BuildDrawList().items) out.push_back(item.objectName);
    return out;
}

// The journal is declared before the engine, so it is destroyed after it: a probe that writes
// while the engine goes down still has a journal to write to.
class Scene : public ::testing::Test {
  protected:
    Journal journal;
    eng::Engine engine;
};

TEST_F(Scene, NamesAndActiveFlags) {
    eng::Object& root = engine.CreateObject("root");
    eng::Object& mid = engine.CreateObject("mid", &root);
    eng::Object& leaf = engine.CreateObject("leaf", &mid);
    EXPECT_EQ(leaf.name(), "leaf");
    leaf.set_name("renamed");
    EXPECT_EQ(engine.Find("renamed"), &leaf);
    EXPECT_EQ(engine.Find("leaf"), nullptr);

    mid.SetActive(false);
    EXPECT_FALSE(mid.activeSelf());
    // Switching a parent off leaves the child's own flag set; only the answer for the whole chain
    // changes. That is why the leaf comes back below without being switched on itself.
    EXPECT_TRUE(leaf.activeSelf());
    EXPECT_FALSE(leaf.activeInHierarchy());
    EXPECT_TRUE(root.activeInHierarchy());
    mid.SetActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());
}

TEST_F(Scene, ChildrenKeepTheirOrder) {
    eng::Object& parent = engine.CreateObject("parent");
    for (const char* n : {"a", "b", "c"}) engine.CreateObject(n, &parent);
    EXPECT_EQ(Names(parent.children()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parent.childCount(), 3);
    EXPECT_EQ(parent.child(1)->name(), "b");
    // An index outside 0..2 answers null at either end, so a caller can probe without checking the
    // count first.
    EXPECT_EQ(parent.child(3), nullptr);
    EXPECT_EQ(parent.child(-1), nullptr);
    EXPECT_EQ(parent.FindChild("c")->siblingIndex(), 2);
    EXPECT_TRUE(parent.child(0)->IsChildOf(parent));
    EXPECT_FALSE(parent.IsChildOf(*parent.child(0)));
}

TEST_F(Scene, SiblingOrderIsDrawingOrder) {
    eng::Object& parent = engine.CreateObject("parent");
    for (const char* n : {"a", "b", "c"}) {
        // The image gives each object something to draw; with bare objects the drawn names would
        // be empty.
        engine.CreateObject(n, &parent).AddBehaviour<eng::Image>();
    }
    struct Row {
        const char* move;
        int to;  // -1: SetAsLastSibling
        std::vector<std::string> order;
    };
    // The rows build on each other: each starts from the order the row before it left, so they
    // can't be moved or run alone. From a, b, c the first gives b, c, a; putting c at 0 then gives
    // c, b, a. Since -1 selects the other call, the negative index is tried with -5.
    const Row rows[] = {
        {"a", -1, {"b", "c", "a"}}, {"c", 0, {"c", "b", "a"}},
        {"a", 1, {"c", "a", "b"}},  {"b", 99, {"c", "a", "b"}},  // past the end: last
        {"b", -5, {"b", "c", "a"}},                              // before the start: first
    };
    for (const Row& row : rows) {
        eng::Object* o = parent.FindChild(row.move);
        if (row.to == -1) {
            o->SetAsLastSibling();
        } else {
            o->SetSiblingIndex(row.to);
        }
        EXPECT_EQ(Names(parent.children()), row.order) << row.move << " to " << row.to;
        EXPECT_EQ(DrawnNames(engine), row.order) << row.move << " to " << row.to;
    }
}

TEST_F(Scene, RootsAreOrderedToo) {
    eng::Object& first = engine.CreateObject("first");
    engine.CreateObject("second");
    first.SetAsLastSibling();
    EXPECT_EQ(Names(engine.roots()), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(first.siblingIndex(), 1);
}

TEST_F(Scene, ReparentKeepingOrNotKeepingTheWorldPlace) {
    eng::Object& a = engine.CreateObject("a");
    a.set_localPosition({100, 50, 0});
    a.set_localScale({2, 2, 1});
    eng::Object& b = engine.CreateObject("b");
    b.set_localPosition({-30, 10, 0});
    b.set_localRotation(eng::Quat::AngleAxis(90, {0, 0, 1}));

    eng::Object& kept = engine.CreateObject("kept", &a);
    kept.set_localPosition({10, 0, 0});
    // The parent's scale of 2 doubles the local 10, so this is 100 + 2 * 10 = 120 across and 50
    // up.
    eng::Vec3 world = kept.position();
    kept.SetParent(&b);
    EXPECT_EQ(kept.parent(), &b);
    EXPECT_NEAR(kept.position().x, world.x, 1e-3);
    EXPECT_NEAR(kept.position().y, world.y, 1e-3);
    // The new parent has scale 1 and a quarter turn, so the object's local scale and rotation must
    // absorb the difference for its world scale to stay 2 and its world angle 0.
    EXPECT_NEAR(kept.lossyScale().x, 2, 1e-5);
    EXPECT_NEAR(kept.rotation().AngleZDegrees(), 0, 1e-3);

    eng::Object& moved = engine.CreateObject("moved", &a);
    moved.set_localPosition({10, 0, 0});
    // With false the local values stay and the world place follows the new parent: (10, 0) turned
    // a quarter is (0, 10), added to (-30, 10) gives (-30, 20).
    moved.SetParent(&b, false);
    EXPECT_NEAR(moved.localPosition().x, 10, 1e-5);
    EXPECT_NEAR(moved.position().x, -30, 1e-3);  // b turned a quarter: +x goes to +y
    EXPECT_NEAR(moved.position().y, 20, 1e-3);

    moved.SetParent(nullptr);
    EXPECT_EQ(moved.parent(), nullptr);
    EXPECT_EQ(engine.roots().back(), &moved);
    EXPECT_EQ(b.childCount(), 1);
}

// Accepting the move would close a loop with no root above it. The call leaves both links as they
// were.
TEST_F(Scene, ReparentUnderOwnDescendantIsRefused) {
    eng::Object& a = engine.CreateObject("a");
    eng::Object& b = engine.CreateObject("b", &a);
    a.SetParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
}

TEST_F(Scene, ReparentIntoAndOutOfAnInactiveParentEnablesAndDisables) {
    eng::Object& hidden = engine.CreateObject("hidden");
    hidden.SetActive(false);
    Probe& p = AddProbe(engine, journal, "p");
    // Drops what adding the probe wrote, so the journal holds only what the moves cause.
    journal.clear();
    p.gameObject().SetParent(&hidden);
    EXPECT_EQ(journal, (std::vector<std::string>{"p.OnDisable"}));
    p.gameObject().SetParent(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
}

TEST_F(Scene, FindSkipsInactiveObjects) {
    eng::Object& root = engine.CreateObject("root");
    eng::Object& hidden = engine.CreateObject("hidden", &root);
    engine.CreateObject("inside", &hidden);
    engine.CreateObject("twin", &root);
    eng::Object& secondTwin = engine.CreateObject("twin");
    EXPECT_EQ(engine.Find("inside")->parent(), &hidden);
    hidden.SetActive(false);
    EXPECT_EQ(engine.Find("hidden"), nullptr);
    EXPECT_EQ(engine.Find("inside"), nullptr);
    // The tree is searched root by root, so the twin under the first root comes before the twin
    // that is itself a later root. Once the first root is inactive its whole subtree is passed
    // over.
    EXPECT_EQ(engine.Find("twin")->parent(), &root);  // the first in the tree
    root.SetActive(false);
    EXPECT_EQ(engine.Find("twin"), &secondTwin);
    EXPECT_EQ(engine.Find("nobody"), nullptr);
}

class Marker : public eng::Behaviour {};
class SpecialMarker : public Marker {};

// The order is that of the behaviours' creation, not of their objects or the tree: "late" is the
// first root, yet its markers come after those on "early" and its child. Asking for a base type
// also finds the derived one.
TEST_F(Scene, FindAllInCreationOrderOverActiveObjects) {
    eng::Object& late = engine.CreateObject("late");
    eng::Object& early = engine.CreateObject("early");
    Marker& m1 = early.AddBehaviour<Marker>();
    eng::Object& child = engine.CreateObject("child", &early);
    SpecialMarker& m2 = child.AddBehaviour<SpecialMarker>();
    Marker& m3 = late.AddBehaviour<Marker>();  // created last, on the first root
    Marker& off = late.AddBehaviour<Marker>();
    off.set_enabled(false);  // a disabled behaviour on an active object still counts
    EXPECT_EQ(engine.FindAll<Marker>(), (std::vector<Marker*>{&m1, &m2, &m3, &off}));
    EXPECT_EQ(engine.FindAll<SpecialMarker>(), (std::vector<SpecialMarker*>{&m2}));
    EXPECT_EQ(engine.FindFirst<Marker>(), &m1);

    // This also drops the marker on the child, whose own flag is still set.
    early.SetActive(false);
    EXPECT_EQ(engine.FindAll<Marker>(), (std::vector<Marker*>{&m3, &off}));
    // The destroyed behaviour is gone from lookups at once, with no frame stepped in between.
    engine.DestroyBehaviour(m3);
    EXPECT_EQ(engine.FindAll<Marker>(), (std::vector<Marker*>{&off}));
    EXPECT_EQ(engine.FindFirst<SpecialMarker>(), nullptr);
}

// A taller canvas (a tall screen) resizes the roots of the canvas's size; what is anchored to
// their top stays at the top, what stretches grows, and other roots keep their size.
TEST_F(Scene, ATallerCanvasGrowsTheRootsOfItsSize) {
    eng::Object& canvas = engine.CreateObject("Canvas");
    // With the pivot in the lower left corner and the position at the origin, growth goes only up
    // and right, so the position stays zero.
    canvas.set_pivot({0, 0});
    canvas.SetSize(engine.canvasSize());
    canvas.set_localPosition({0, 0, 0});
    eng::Object& bar = engine.CreateObject("Bar", &canvas);
    // Both anchors sit on the parent's top edge and the offsets reach 200 down from it, so at
    // height 2400 the bar spans 2200 to 2400.
    bar.SetAnchors({0, 1}, {1, 1}, {0, -200}, {0, 0});
    eng::Object& middle = engine.CreateObject("Middle", &canvas);
    // Stretched over the parent with 300 left free at the bottom and the top: 2400 - 600 = 1800,
    // and 1920 - 600 = 1320 later.
    middle.SetAnchors({0, 0}, {1, 1}, {0, 300}, {0, -300});
    eng::Object& other = engine.CreateObject("Other");
    other.SetSize({200, 200});
    engine.SetCanvasSize({1080, 2400});
    EXPECT_EQ(canvas.size(), eng::Vec2(1080, 2400));
    EXPECT_EQ(canvas.position(), eng::Vec3(0, 0, 0));
    eng::Vec3 corners[4];
    bar.WorldCorners(corners);
    EXPECT_FLOAT_EQ(corners[2].y, 2400);  // still along the top edge
    EXPECT_FLOAT_EQ(corners[0].y, 2200);
    EXPECT_EQ(middle.size(), eng::Vec2(1080, 1800));
    EXPECT_EQ(other.size(), eng::Vec2(200, 200));
    // The root now measures 1080 by 2400, so it follows again only because it is matched with the
    // canvas size just before this call, not with the one at the start.
    engine.SetCanvasSize({1080, 1920});
    EXPECT_EQ(canvas.size(), eng::Vec2(1080, 1920));
    EXPECT_EQ(middle.size(), eng::Vec2(1080, 1320));
}

}  // namespace
