// The play button's loading ring while the online score is fetched: three quarters over the
// first five seconds, then on to full over the rest of the longest wait (a silent server
// means offline play after about ten seconds), so that a player who waits sees it move.
#include "game_fixture.h"
#include "platform/Tween.h"

namespace {

class PlayButton : public GameFixture {};

TEST_F(PlayButton, TheRingMovesForAsLongAsThePlayerMayWait) {
    GameUI& screens = ui();
    ASSERT_TRUE(screens.PlayButtonLoading);
    screens.LoadingPlayButton();
    eng::Image& ring = *screens.PlayButtonLoading;
    EXPECT_FLOAT_EQ(ring.fillAmount, 0.0f);
    engine.StepFrames(300);  // 5 s
    EXPECT_NEAR(ring.fillAmount, 0.75f, 0.01f);
    engine.StepFrames(180);  // 8 s
    EXPECT_NEAR(ring.fillAmount, 0.875f, 0.02f) << "still moving past three quarters";
    engine.StepFrames(181);  // 11 s
    EXPECT_NEAR(ring.fillAmount, 1.0f, 0.001f);
    screens.LoadingPlayButton();
    EXPECT_FLOAT_EQ(ring.fillAmount, 0.0f) << "a retry starts it again";
    engine.StepFrames(60);
    EXPECT_LT(ring.fillAmount, 0.3f) << "the old transition was stopped";
}

}  // namespace
