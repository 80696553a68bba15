/*
 * Steps motion behaviours through frames of fixed length and compares the object's transform with
 * values worked out by hand. Each test adds a behaviour to an object, sets its public fields and
 * lets the engine drive it. The timed motions go from a start value to an end value by the share
 * of the duration that has passed, stay attached in the frame that reaches the end, and remove
 * themselves in a later one. Rotation has no end and keeps turning. The tests also cover stopped
 * time, a restart through Reset, and a target that moves or disappears.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "ui/MoveToPosition.h"
#include "ui/MoveToTarget.h"
#include "ui/Rotation.h"
#include "ui/RotationTo.h"
#include "ui/ScaleTo.h"

namespace {

// Frames of 0.3 s against a 1 s run: t = 0.3, 0.6, 0.9, then clamped to 1, then removal.
constexpr float kFrame = 0.3f;

// Compares each axis with a small tolerance, because the timer adds up float steps. Exact equality
// is kept in the tests for values that are assigned as they are, such as an end position.
void ExpectVec3(eng::Vec3 actual, eng::Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

class MotionTest : public ::testing::Test {
  protected:
    // The engine has to be declared first: members are initialised in this order, and the two
    // references below are to objects it creates.
    eng::Engine engine;
    eng::Object& parent = engine.CreateObject("parent");
    eng::Object& object = engine.CreateObject("mover", &parent);

    void SetUp() override {
        // A moved parent, so world and local values differ.
        parent.set_localPosition({10, 20, 0});
        // With the parent at (10, 20) and scaled by 2, world (100, 0) is local (45, -10), so a
        // motion that mixed up the two spaces would miss the expected values by far.
        parent.set_localScale({2, 2, 1});
    }
};

TEST_F(MotionTest, MoveToPositionRunsFromStartToEndThenRemovesItself) {
    auto& move = object.AddBehaviour<MoveToPosition>();
    move.starPosition = {100, 0};
    move.endPosition = {200, 50};
    move.duration = 1;
    // The z of 7 is there to be overwritten: the end points have only x and y, and the motion is
    // expected to put the object at z 0.
    object.set_position({0, 0, 7});

    const float expectedT[] = {0.3f, 0.6f, 0.9f, 1.0f};
    // At t = 0.3 the object should be at (130, 15, 0). In the fourth frame the timer stands at 1.2
    // s, and the clamp keeps the object from running past its end.
    for (float t : expectedT) {
        SCOPED_TRACE(t);
        engine.Step(kFrame);
        ASSERT_NE(object.GetBehaviour<MoveToPosition>(), nullptr);
        ExpectVec3(object.position(), {100 + 100 * t, 50 * t, 0});
    }
    // The fifth frame removes the behaviour only; the object stays alive at the exact end
    // position.
    engine.Step(kFrame);
    EXPECT_EQ(object.GetBehaviour<MoveToPosition>(), nullptr);
    EXPECT_FALSE(object.destroyed());
    EXPECT_EQ(object.position(), (eng::Vec3{200, 50, 0}));
}

TEST_F(MotionTest, ZeroDurationEndsInTheFirstFrameAndGoesInTheSecond) {
    auto& scale = object.AddBehaviour<ScaleTo>();
    scale.starScale = {0.05f, 0.05f, 0.05f};
    scale.endScale = {0.4f, 0.4f, 0.4f};
    // A share of a zero duration cannot be found by dividing, so the motion has to go straight to
    // its end value.
    scale.duration = 0;

    engine.Step(1.0f / 60);
    EXPECT_EQ(object.localScale(), (eng::Vec3{0.4f, 0.4f, 0.4f}));
    EXPECT_NE(object.GetBehaviour<ScaleTo>(), nullptr);
    engine.Step(1.0f / 60);
    EXPECT_EQ(object.GetBehaviour<ScaleTo>(), nullptr);
    EXPECT_EQ(object.localScale(), (eng::Vec3{0.4f, 0.4f, 0.4f}));
}

TEST_F(MotionTest, StoppedTimeHoldsEveryMotion) {
    eng::Object& target = engine.CreateObject("target");
    target.set_position({50, 50, 5});
    eng::Object& a = engine.CreateObject("a");
    eng::Object& b = engine.CreateObject("b");
    eng::Object& c = engine.CreateObject("c");
    eng::Object& d = engine.CreateObject("d");
    eng::Object& e = engine.CreateObject("e");
    auto& move = a.AddBehaviour<MoveToPosition>();
    move.starPosition = {1, 2};
    move.endPosition = {9, 9};
    move.duration = 0;  // would otherwise end at once
    auto& follow = b.AddBehaviour<MoveToTarget>();
    follow.starPosition = {3, 4};
    follow.target = eng::Ref<eng::Object>(target);
    follow.duration = 1;
    auto& turn = c.AddBehaviour<RotationTo>();
    turn.rotationStar = eng::Quat::AngleAxis(90, {0, 0, 1});
    turn.duration = 1;
    auto& grow = d.AddBehaviour<ScaleTo>();
    grow.starScale = {0.5f, 0.5f, 0.5f};
    grow.endScale = eng::Vec3::One();
    grow.duration = 1;
    e.AddBehaviour<Rotation>().rotation = {0, 0, 90};

    // With the time scale at 0 the behaviours still run but no time passes for them. The timed
    // ones therefore show their start values, even the one with zero duration, and the timers stay
    // at 0.
    engine.SetTimeScale(0);
    engine.StepFrames(30);

    EXPECT_EQ(a.position(), (eng::Vec3{1, 2, 0}));
    EXPECT_EQ(b.position(), (eng::Vec3{3, 4, 0}));
    EXPECT_NEAR(c.localRotation().AngleZDegrees(), 90, 1e-3f);
    EXPECT_EQ(d.localScale(), (eng::Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(e.localRotation(), eng::Quat::Identity());
    EXPECT_EQ(move._timer, 0);
    EXPECT_EQ(follow._timer, 0);
    EXPECT_EQ(grow._timer, 0);

    engine.SetTimeScale(1);
    engine.Step(0.5f);
    EXPECT_EQ(a.position(), (eng::Vec3{9, 9, 0}));
    // Halfway from (3, 4, 0) to the target at (50, 50, 5): 3 + 47 / 2 = 26.5, 4 + 46 / 2 = 27 and
    // 5 / 2 = 2.5. The target's z counts here, unlike in MoveToPosition.
    ExpectVec3(b.position(), {26.5f, 27, 2.5f});
    EXPECT_NEAR(c.localRotation().AngleZDegrees(), 45, 1e-3f);
    ExpectVec3(d.localScale(), {0.75f, 0.75f, 0.75f});
    // A steady 90 degrees per second over half a second. The 30 stopped frames before it have
    // added nothing.
    EXPECT_NEAR(e.localRotation().AngleZDegrees(), 45, 1e-3f);
}

TEST_F(MotionTest, MoveToTargetFollowsAMovingTargetAndEndsOnIt) {
    eng::Object& target = engine.CreateObject("target");
    auto& follow = object.AddBehaviour<MoveToTarget>();
    follow.starPosition = {0, 0};
    follow.target = eng::Ref<eng::Object>(target);
    follow.duration = 1;

    const float expectedT[] = {0.3f, 0.6f, 0.9f, 1.0f};
    float x = 0;
    for (float t : expectedT) {
        SCOPED_TRACE(t);
        x += 100;
        // The target moves before each step, and the position is taken between the fixed start and
        // where the target is now. In the second frame x is 200 and t is 0.6, so the object is at
        // 120, whatever its place was before.
        target.set_position({x, -x, 10});
        engine.Step(kFrame);
        ExpectVec3(object.position(), {x * t, -x * t, 10 * t});
    }
    // Moved once more after t has reached 1: the frame that removes the behaviour still puts the
    // object on the target's latest position.
    target.set_position({777, 1, 3});
    engine.Step(kFrame);
    EXPECT_EQ(object.GetBehaviour<MoveToTarget>(), nullptr);
    ExpectVec3(object.position(), {777, 1, 3});
}

TEST_F(MotionTest, MoveToTargetWhoseTargetIsGoneStopsWhereItStands) {
    eng::Object& target = engine.CreateObject("target");
    target.set_position({100, 100, 0});
    auto& follow = object.AddBehaviour<MoveToTarget>();
    follow.target = eng::Ref<eng::Object>(target);
    follow.duration = 1;
    engine.Step(kFrame);
    eng::Vec3 reached = object.position();

    // An empty target ends the motion in the next frame. The position is compared exactly because
    // nothing may write to it any more.
    engine.DestroyImmediate(target);
    engine.Step(kFrame);
    EXPECT_EQ(object.GetBehaviour<MoveToTarget>(), nullptr);
    EXPECT_EQ(object.position(), reached);
}

TEST_F(MotionTest, RotationToTurnsTheShortWayBackToIdentity) {
    // A turn of 270 degrees back to none: the quaternions have opposite signs.
    auto& turn = object.AddBehaviour<RotationTo>();
    turn.rotationStar = eng::Quat::AngleAxis(270, {0, 0, 1});
    turn.rotationEnd = eng::Quat::Identity();
    turn.duration = 0.6f;

    engine.Step(kFrame);  // halfway
    // 270 degrees is the same as -90, so the short way back passes -45 at the half; the long way
    // would pass 135.
    EXPECT_NEAR(object.localRotation().AngleZDegrees(), -45, 1e-3f);
    engine.StepFrames(3, kFrame);  // the timer meets the duration exactly: one frame more
    EXPECT_EQ(object.localRotation(), eng::Quat::Identity());
    EXPECT_EQ(object.GetBehaviour<RotationTo>(), nullptr);
}

TEST_F(MotionTest, ResetRestartsFromTheStartValueOnTheNextFrame) {
    auto& grow = object.AddBehaviour<ScaleTo>();
    grow.starScale = {0, 0, 0};
    grow.endScale = {1, 1, 1};
    grow.duration = 1;
    engine.StepFrames(3, kFrame);
    ExpectVec3(object.localScale(), {0.9f, 0.9f, 0.9f});

    // Reset only sets the timer back. The next frame adds its own 0.3 s before it applies the
    // scale, so the object shows 0.3 and not the start value 0.
    grow.Reset();
    EXPECT_EQ(grow._timer, 0);
    ExpectVec3(object.localScale(), {0.9f, 0.9f, 0.9f});  // not applied at once
    engine.Step(kFrame);
    ExpectVec3(object.localScale(), {0.3f, 0.3f, 0.3f});

    auto& turn = object.AddBehaviour<RotationTo>();
    turn.rotationStar = eng::Quat::AngleAxis(90, {0, 0, 1});
    turn.duration = 1;
    engine.Step(kFrame);
    // The rotation after the first frame serves as the reference: a frame after Reset repeats the
    // same arithmetic from the same start, so the two must match exactly.
    eng::Quat firstFrame = object.localRotation();
    engine.Step(kFrame);
    turn.Reset();
    engine.Step(kFrame);
    EXPECT_EQ(object.localRotation(), firstFrame);
    EXPECT_LT(object.localRotation().AngleZDegrees(), 90);
}

TEST_F(MotionTest, RotationSpinsAboutTheObjectsOwnAxes) {
    object.set_localRotation(eng::Quat::AngleAxis(90, {1, 0, 0}));  // its z now points along -y
    object.AddBehaviour<Rotation>().rotation = {0, 0, 90};
    // Two half seconds at 90 degrees per second make a quarter turn.
    engine.StepFrames(2, 0.5f);

    // The spin stands on the right of the product, so it turns about the object's own axes. The x
    // axis then ends along +z; with the factors swapped, a turn about the world's z, it would end
    // along +y.
    eng::Quat expected = eng::Quat::AngleAxis(90, {1, 0, 0}) * eng::Quat::AngleAxis(90, {0, 0, 1});
    // Turned axes are compared instead of the quaternions, because a quaternion and its negative
    // are the same rotation.
    ExpectVec3(object.localRotation().Rotate({1, 0, 0}), expected.Rotate({1, 0, 0}));
    ExpectVec3(object.localRotation().Rotate({0, 1, 0}), expected.Rotate({0, 1, 0}));
    EXPECT_NE(object.GetBehaviour<Rotation>(), nullptr);
}

TEST_F(MotionTest, ALongSpinKeepsAUnitRotation) {
    object.AddBehaviour<Rotation>().rotation = {33, 71, 90};
    // Rounding errors of many small turns would add up and slowly change the quaternion's length,
    // which would distort the object. After 20000 frames its squared length must still be 1 to
    // within 0.00001.
    engine.StepFrames(20000);
    eng::Quat q = object.localRotation();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // Guards against passing for the wrong reason: a rotation that never left identity would have
    // unit length as well.
    EXPECT_NE(q, eng::Quat::Identity());
}

}  // namespace
