// The debug panel's frame figures: rate, mean and longest frame time over each half second.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "ui/FrameStats.h"

namespace {

TEST(FrameStats, EachHalfSecondShowsItsRateMeanAndLongestFrame) {
    eng::Engine engine;
    eng::Object& o = engine.CreateObject("Frames");
    eng::Label& label = o.AddBehaviour<eng::Label>("", 34, eng::Color{1, 1, 1, 1});
    o.AddBehaviour<FrameStats>().label = eng::Ref<eng::Label>(label);
    engine.StepFrames(29, 1.0f / 60);
    EXPECT_EQ(label.text, "") << "not before half a second is in";
    engine.Step(1.0f / 60);
    EXPECT_EQ(label.text, "60 fps  16.7 ms  max 16.7");
    engine.StepFrames(15, 1.0f / 30);
    EXPECT_EQ(label.text, "30 fps  33.3 ms  max 33.3");
    engine.Step(0.1f);  // one long frame among quick ones
    engine.StepFrames(24, 1.0f / 60);
    EXPECT_EQ(label.text, "50 fps  20.0 ms  max 100.0");
}

}  // namespace
