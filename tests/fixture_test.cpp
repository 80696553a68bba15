// The fixtures' own waits: one that times out must end the test as failed, never let it go
// on as if the awaited moment had come.
#include "game_fixture.h"

namespace {

TEST(Await, AWaitThatTimesOutThrowsAfterItsFramesAndSaysWhat) {
    eng::Engine engine;
    try {
        enginetest::Await(
            engine, [] { return false; }, 3, "nothing");
        FAIL() << "a wait that never ends returned";
    } catch (const enginetest::WaitTimedOut& e) {
        EXPECT_STREQ(e.what(), "waited 3 frames for nothing");
    }
    EXPECT_EQ(engine.time().frameCount, 3u);
    int frames = 0;
    enginetest::Await(
        engine, [&] { return ++frames > 2; }, 5, "two frames");
    EXPECT_EQ(engine.time().frameCount, 5u) << "a wait that ends stops stepping";
}

// Keeps the play button locked, as a start-up that never hears the leaderboard would.
class LockPlay : public eng::Behaviour {
  public:
    eng::Ref<eng::Button> button;

  protected:
    void LateUpdate() override {
        if (button) button->set_interactable(false);
    }
};

class StuckStart : public GameFixture {};

TEST_F(StuckStart, ARoundThatNeverStartsFailsTheHelperInsteadOfGoingOn) {
    LockPlay& lock = engine.CreateObject("Lock").AddBehaviour<LockPlay>();
    lock.button = eng::Ref<eng::Button>(
        ui().startMenuUI->gameObject().FindChild("PlayButton")->GetBehaviour<eng::Button>());
    EXPECT_THROW(StartRound(), enginetest::WaitTimedOut);
    EXPECT_FALSE(tray().shap1) << "no round was played";
}

}  // namespace
