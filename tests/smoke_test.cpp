/*
 * Three steps of a new engine must leave its frame count at three.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"

TEST(Smoke, EngineSteps) {
    eng::Engine engine;
    engine.StepFrames(3);
    EXPECT_EQ(engine.time().frameCount, 3u);
}
