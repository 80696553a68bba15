// Transforms through the parent chain, rectangles with pivots and anchors, and the size
// change notices that stretched layouts rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine_test_util.h"

namespace {

using enginetest::AddProbe;
using enginetest::Journal;
using enginetest::Probe;

// Checks where objects end up: rotations, placement through a parent, rectangles from size, pivot
// and anchors, and the notices sent when a size changes. Expected values are literal numbers or
// come from TurnZ and RotatedInFull, which work out a rotation without calling the engine's own,
// so a mistake there cannot cancel itself out. Comparisons through this helper allow 1e-3 on each
// axis for rounding, while the identity test compares bit by bit. The anchor tests lay out
// children, resize the parent and read the children again.
void ExpectNear(eng::Vec3 actual, eng::Vec3 expected, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3) << what;
}

// A point turned about z by the given degrees, written out by hand.
eng::Vec3 TurnZ(eng::Vec3 v, float degrees) {
    // Worked in double and narrowed to float at the end, so the expected value adds little
    // rounding of its own.
    double r = degrees * 3.14159265358979 / 180;
    return {static_cast<float>(v.x * std::cos(r) - v.y * std::sin(r)),
            static_cast<float>(v.x * std::sin(r) + v.y * std::cos(r)), v.z};
}

class Transforms : public ::testing::Test {
  protected:
    Journal journal;
    eng::Engine engine;
};

TEST_F(Transforms, QuaternionsTurnAsTheirAnglesSay) {
    ExpectNear(eng::Quat::AngleAxis(90, {0, 0, 1}).Rotate({1, 0, 0}), {0, 1, 0});
    // The axis has length 2 on purpose: AngleAxis must bring it to unit length, or the result
    // would be scaled as well as turned.
    ExpectNear(eng::Quat::AngleAxis(180, {0, 0, 2}).Rotate({1, 2, 3}), {-1, -2, 3});
    ExpectNear(eng::Quat::AngleAxis(90, {1, 0, 0}).Rotate({0, 1, 0}), {0, 0, 1});
    // Euler angles turn about z first, then x, then y.
    ExpectNear(eng::Quat::Euler({0, 90, 90}).Rotate({0, 0, 1}), {1, 0, 0});
    // Tells the order of the turns apart: z first takes x to y, which the turn about y leaves
    // alone. With y first the result would be (0, 0, -1).
    ExpectNear(eng::Quat::Euler({0, 90, 90}).Rotate({1, 0, 0}), {0, 1, 0});
    eng::Quat q = eng::Quat::AngleAxis(35, {0, 0, 1});
    ExpectNear((q * q.Inverse()).Rotate({3, 4, 5}), {3, 4, 5});
    EXPECT_NEAR(q.AngleZDegrees(), 35, 1e-3);
    EXPECT_NEAR((q * q).AngleZDegrees(), 70, 1e-3);
    EXPECT_NEAR(eng::Quat::Nlerp(eng::Quat::Identity(), q, 0.5f).AngleZDegrees(), 17.5, 0.1);
}

// q v q^-1 written out in full, as every rotation was once worked out.
eng::Vec3 RotatedInFull(const eng::Quat& q, eng::Vec3 v) {
    const eng::Vec3 u{q.x, q.y, q.z};
    const float dotuv = u.x * v.x + u.y * v.y + u.z * v.z;
    const float dotuu = u.x * u.x + u.y * u.y + u.z * u.z;
    const eng::Vec3 cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // For an identity the outer terms are zeros, but they still count: -0 plus +0 is +0, and an
    // infinite coordinate times 0 makes dotuv NaN, which spreads to all three results. A shortcut
    // that merely returned v would differ in both cases.
    return u * (2.0f * dotuv) + v * (q.w * q.w - dotuu) + cross * (2.0f * q.w);
}

bool SameBits(float a, float b) {
    // The byte comparison tells -0 from 0, which == does not. Two NaNs count as equal whatever
    // their bits.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Unturned objects take a shortcut; it must give what the full form gives, to the sign of a zero
// (placements feed the game's decisions, and one seed must give one game).
TEST_F(Transforms, TheIdentityGivesWhatTheFullFormGivesToTheLastBit) {
    const float inf = std::numeric_limits<float>::infinity();
    // Both zeros, a tiny value, one close to the largest float, the infinities and NaN: the inputs
    // for which leaving out a multiplication by zero can change the result.
    const float values[] = {0.0f, -0.0f, 1.0f, -2.5f, 1e-30f, 3e38f, inf, -inf, std::nanf("")};
    std::vector<eng::Quat> turns;
    // Eight identities that compare equal but differ in the signs of their zeros, which can reach
    // the signs of the zeros in the result.
    for (float x : {0.0f, -0.0f})
        for (float y : {0.0f, -0.0f})
            for (float z : {0.0f, -0.0f}) turns.push_back({x, y, z, 1});
    turns.push_back(eng::Quat::AngleAxis(30, {0, 0, 1}));
    // This also leaves points where they are, but with w at -1 the cross term changes sign, so it
    // must not be taken for the plain identity carelessly.
    turns.push_back({0, 0, 0, -1});
    for (const eng::Quat& q : turns) {
        for (float a : values) {
            for (float b : values) {
                for (float c : values) {
                    const eng::Vec3 v{a, b, c}, got = q.Rotate(v), want = RotatedInFull(q, v);
                    // ASSERT stops at the first mismatch. There are 10 turns with 729 vectors
                    // each, and a broken shortcut would otherwise flood the output.
                    ASSERT_TRUE(SameBits(got.x, want.x) && SameBits(got.y, want.y) &&
                                SameBits(got.z, want.z))
                        << "q (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ") v (" << a
                        << ", " << b << ", " << c << ") gives (" << got.x << ", " << got.y << ", "
                        << got.z << ") for (" << want.x << ", " << want.y << ", " << want.z << ")";
                }
            }
        }
    }
}

TEST_F(Transforms, WorldValuesComposeThroughTheParentChain) {
    struct Row {
        eng::Vec3 parentPos;
        float parentTurn;
        eng::Vec3 parentScale;
        eng::Vec3 childPos;
        float childTurn;
    };
    const Row rows[] = {
        {{0, 0, 0}, 0, {1, 1, 1}, {10, 20, 0}, 0},
        {{100, 200, 0}, 90, {2, 3, 1}, {10, 20, 5}, 0},
        {{-50, 7, 1}, 30, {0.5f, 0.5f, 1}, {40, -8, 0}, -75},
        {{5, 5, 0}, 180, {-1, 1, 1}, {1, 2, 3}, 45},
    };
    for (const Row& r : rows) {
        eng::Object& parent = engine.CreateObject("parent");
        parent.set_localPosition(r.parentPos);
        parent.set_localRotation(eng::Quat::AngleAxis(r.parentTurn, {0, 0, 1}));
        parent.set_localScale(r.parentScale);
        eng::Object& child = engine.CreateObject("child", &parent);
        child.set_localPosition(r.childPos);
        child.set_localRotation(eng::Quat::AngleAxis(r.childTurn, {0, 0, 1}));
        child.set_localScale({2, 2, 2});

        // The order is scale, turn, move. In the second row (10, 20, 5) becomes (20, 60, 5), then
        // (-60, 20, 5), then (40, 220, 5).
        eng::Vec3 expected = TurnZ(r.childPos * r.parentScale, r.parentTurn) + r.parentPos;
        std::string what = "parent at " + eng::ToString(r.parentPos);
        ExpectNear(child.localPosition(), r.childPos, what);
        ExpectNear(child.position(), expected, what);
        ExpectNear(child.lossyScale(), r.parentScale * eng::Vec3{2, 2, 2}, what);
        // The same angle can be read as 225 or -135 degrees, as in the last row. The remainder by
        // 360 turns such a difference of whole turns into 0.
        EXPECT_NEAR(
            std::remainder(child.rotation().AngleZDegrees() - r.parentTurn - r.childTurn, 360.0), 0,
            1e-2)
            << what;

        eng::Vec3 local{3, -4, 1};
        // Takes the point through the child's own scale, turn and position by hand. The parent
        // must then carry it to the same place as the child's full chain.
        eng::Vec3 inParent = TurnZ(local * eng::Vec3{2, 2, 2}, r.childTurn) + r.childPos;
        ExpectNear(child.TransformPoint(local), parent.TransformPoint(inParent), what);
        ExpectNear(child.InverseTransformPoint(child.TransformPoint(local)), local, what);

        // A world position, which has to be worked back through the parent's turn and scale. No
        // row has a zero scale, for which there would be no way back.
        child.set_position({12, 34, 0});
        ExpectNear(child.position(), {12, 34, 0}, what);
        engine.DestroyImmediate(parent);
    }
}

TEST_F(Transforms, LocalRectFollowsSizeAndPivot) {
    eng::Object& o = engine.CreateObject("o");
    struct Row {
        eng::Vec2 size, pivot;
        eng::Rect rect;
    };
    const Row rows[] = {
        {{100, 50}, {0.5f, 0.5f}, {-50, -25, 100, 50}},
        {{100, 50}, {0, 0}, {0, 0, 100, 50}},
        {{100, 50}, {1, 1}, {-100, -50, 100, 50}},
        {{80, 20}, {0.25f, 1}, {-20, -20, 80, 20}},
    };
    // The lower-left corner lies at minus pivot times size: a size of (80, 20) with pivot (0.25,
    // 1) puts it at (-20, -20).
    for (const Row& r : rows) {
        o.SetSize(r.size);
        o.set_pivot(r.pivot);
        EXPECT_EQ(o.size(), r.size);
        EXPECT_EQ(o.pivot(), r.pivot);
        eng::Rect got = o.rect();
        EXPECT_FLOAT_EQ(got.x, r.rect.x);
        EXPECT_FLOAT_EQ(got.y, r.rect.y);
        EXPECT_FLOAT_EQ(got.width, r.rect.width);
        EXPECT_FLOAT_EQ(got.height, r.rect.height);
    }
}

TEST_F(Transforms, WorldCornersGoCounterClockwiseFromLowerLeft) {
    eng::Object& o = engine.CreateObject("o");
    o.SetSize({40, 20});
    o.set_localPosition({100, 100, 0});
    eng::Vec3 c[4];
    o.WorldCorners(c);
    // The object's position is the middle of its rectangle here, so the corners lie 20 to either
    // side and 10 above and below (100, 100).
    ExpectNear(c[0], {80, 90, 0});
    ExpectNear(c[1], {120, 90, 0});
    ExpectNear(c[2], {120, 110, 0});
    ExpectNear(c[3], {80, 110, 0});
}

TEST_F(Transforms, ScreenPointMapsIntoTheRect) {
    eng::Object& canvas = engine.CreateObject("canvas");
    // With the pivot in the lower-left corner, the canvas's local coordinates equal screen
    // coordinates, and (540, 960) is its centre.
    canvas.set_pivot({0, 0});
    canvas.SetSize({1080, 1920});
    canvas.set_localPosition({0, 0, 0});
    eng::Object& card = engine.CreateObject("card", &canvas);
    card.SetSize({200, 100});
    card.set_localPosition({540, 960, 0});
    card.set_localRotation(eng::Quat::AngleAxis(90, {0, 0, 1}));
    card.set_localScale({0.5f, 0.5f, 1});
    // Turned a quarter and halved, the card covers x 515..565 and y 910..1010 on screen.
    struct Row {
        eng::Vec2 screen;
        bool inside;
    };
    const Row rows[] = {{{540, 960}, true},  {{520, 1000}, true},  {{560, 915}, true},
                        {{600, 960}, false}, {{540, 1030}, false}, {{510, 960}, false},
                        {{540, 905}, false}};
    for (const Row& r : rows) {
        eng::Vec3 local = card.InverseTransformPoint({r.screen.x, r.screen.y, 0});
        EXPECT_EQ(card.rect().Contains(local.xy()), r.inside) << eng::ToString(r.screen);
    }
    // The point is (0, 50) from the card's centre. Turning back a quarter gives (50, 0) and
    // undoing the halving gives (100, 0), the middle of the card's right edge.
    ExpectNear(card.InverseTransformPoint({540, 1010, 0}), {100, 0, 0});
}

TEST_F(Transforms, StretchedChildFollowsItsParentAndIsTold) {
    Probe& panel = AddProbe(engine, journal, "panel");
    eng::Object& parent = panel.gameObject();
    parent.SetSize({200, 100});
    parent.set_localPosition({500, 500, 0});
    Probe& fill = AddProbe(engine, journal, "fill", &parent);
    fill.gameObject().Stretch(10);
    Probe& badge = AddProbe(engine, journal, "badge", &parent);
    badge.gameObject().SetSize({20, 20});
    badge.gameObject().SetAnchors({1, 1}, {1, 1}, {-20, -20}, {0, 0});  // in the top-right corner
    EXPECT_EQ(fill.gameObject().size(), (eng::Vec2{180, 80}));
    // The layout above may already have sent notices, so the checks compare with these counts and
    // not with zero.
    int fillBefore = fill.sizeChanges, badgeBefore = badge.sizeChanges;
    int panelBefore = panel.sizeChanges;

    parent.SetSize({400, 300});
    EXPECT_EQ(panel.sizeChanges, panelBefore + 1);
    EXPECT_EQ(fill.sizeChanges, fillBefore + 1);
    EXPECT_EQ(badge.sizeChanges, badgeBefore);  // fixed size: nothing to tell
    EXPECT_EQ(fill.gameObject().size(), (eng::Vec2{380, 280}));
    eng::Vec3 c[4];
    fill.gameObject().WorldCorners(c);
    // The parent is now 400 by 300 around (500, 500), so its lower-left corner is at (300, 350).
    // The margin of 10 gives (310, 360).
    ExpectNear(c[0], {310, 360, 0});
    ExpectNear(c[2], {690, 640, 0});
    badge.gameObject().WorldCorners(c);
    ExpectNear(c[2], {700, 650, 0});
    EXPECT_EQ(badge.gameObject().size(), (eng::Vec2{20, 20}));

    parent.SetSize({400, 300});  // no change, no notice
    EXPECT_EQ(fill.sizeChanges, fillBefore + 1);
}

TEST_F(Transforms, AnchorsStretchAlongOneAxis) {
    eng::Object& parent = engine.CreateObject("parent");
    parent.SetSize({300, 100});
    eng::Object& bar = engine.CreateObject("bar", &parent);
    // In x the anchors span the parent, so the width is 300 - 5 - 5 = 290 and follows it. In y
    // they coincide, so the offsets alone give 20 whatever the parent's height.
    bar.SetAnchors({0, 0.5f}, {1, 0.5f}, {5, -10}, {-5, 10});
    EXPECT_EQ(bar.size(), (eng::Vec2{290, 20}));
    EXPECT_EQ(bar.anchorMin(), (eng::Vec2{0, 0.5f}));
    EXPECT_EQ(bar.anchorMax(), (eng::Vec2{1, 0.5f}));
    parent.SetSize({500, 400});
    EXPECT_EQ(bar.size(), (eng::Vec2{490, 20}));
    ExpectNear(bar.position(), {0, 0, 0});
}

TEST_F(Transforms, LocalPositionIsWhatWasSetWhateverTheAnchors) {
    eng::Object& parent = engine.CreateObject("parent");
    parent.SetSize({300, 100});
    eng::Object& child = engine.CreateObject("child", &parent);
    child.SetAnchors({0, 0}, {0, 0});
    child.set_localPosition({10, 20, 3});
    // The local position is measured from the parent's pivot and not from the anchor, so it reads
    // back as it was set.
    ExpectNear(child.localPosition(), {10, 20, 3});
    ExpectNear(child.position(), {10, 20, 3});
    parent.SetSize({600, 200});  // anchored to the lower-left corner, which moved
    // The parent's lower-left corner went from (-150, -50) to (-300, -100). The child keeps its
    // distance from that corner and so shifts by (-150, -50), with z untouched.
    ExpectNear(child.localPosition(), {-140, -30, 3});
}

}  // namespace
