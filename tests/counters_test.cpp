/*
 * Drives GameManager's static setters in a running game and reads the effects back from where they
 * land: the manager's own values, the in-game text, the preferences, the ad counter, the
 * leaderboard, the log and the analytics. The tests set the flags they depend on, such as setup
 * and bEndConnection, and measure running totals as differences from a value read just before.
 * Frames are stepped before the leaderboard is read.
 */
#include "game_fixture.h"

#include "ads/ADManager.h"
#include "platform/Analytics.h"
#include "platform/services/LocalServices.h"
#include "state/AESEncryptor.h"
#include "ui/InGame.h"

namespace {

// The counters' setters and their bookkeeping, in a running game.
class Counters : public GameFixture {
  protected:
    eng::services::LocalServices& services() {
        // The cast is unchecked, so it holds only while the fixture's engine runs on
        // LocalServices.
        return static_cast<eng::services::LocalServices&>(engine.services());
    }
    double Reported() {
        auto& board = services().boards()["scores"];
        auto it = board.find(services().PlayerId());
        // -1 stands for no entry for this player, which keeps "never reported" apart from a
        // reported 0.
        return it == board.end() ? -1 : it->second;
    }
};

TEST_F(Counters, AScoreChangeFeedsComboAllTimeAdsAndTheStore) {
    StartRound();
    GameManager::setup = false;
    // Sets a known starting score. The ad counter is cleared and the totals are read only
    // afterwards, so just the step from 100 to 130 is measured, 30 points.
    GameManager::set_Score(100);
    ADManager::instance->CurrentLvlAdShown = false;
    ADManager::instance->currentScoreForAd = 0;
    int combo = GameManager::ScoreCombo();
    int allTime = GameManager::allTimeScore();
    GameManager::set_Score(130);
    EXPECT_EQ(GameManager::ScoreCombo() - combo, 30);
    EXPECT_EQ(GameManager::allTimeScore() - allTime, 30);
    EXPECT_EQ(ADManager::instance->currentScoreForAd, 30);
    EXPECT_EQ(engine.prefs().GetInt("currentScoreForAd", -1), 30);
    EXPECT_EQ(AESEncryptor::DecryptInt(engine.prefs().GetString("Score")), 130);
    engine.StepFrames(2);
    EXPECT_EQ(Reported(), allTime + 30) << "the running total reaches the leaderboard";
}

TEST_F(Counters, NothingIsReportedDuringSetUpOrOffline) {
    StartRound();
    GameManager::setup = true;
    GameManager::set_Score(GameManager::Score() + 50);
    engine.StepFrames(2);
    EXPECT_EQ(Reported(), -1);
    GameManager::setup = false;
    GameManager::bEndConnection = false;
    // Read after the change made during set-up, so that only the offline points could move it.
    int allTime = GameManager::allTimeScore();
    GameManager::set_Score(GameManager::Score() + 50);
    engine.StepFrames(2);
    EXPECT_EQ(GameManager::allTimeScore(), allTime) << "offline points leave the all-time score";
    EXPECT_EQ(Reported(), -1);
}

TEST_F(Counters, RotationsNeverGoBelowZeroAndRunningOutEndsRotateMode) {
    StartRound();
    // Rotate mode needs at least one rotation in hand, so one is granted before the button is
    // used.
    GameManager::set_RotationsLeft(1);
    ui().Rotation();
    ASSERT_TRUE(GameManager::ShapRotate());
    // Reaching zero must end the mode within the setter itself, as no frame is stepped before the
    // checks.
    GameManager::set_RotationsLeft(0);
    EXPECT_FALSE(GameManager::ShapRotate());
    EXPECT_FALSE(ui().rotationAnimator->GetBool("isClicked"));
    EXPECT_EQ(ui().inGameUI->rotationsLeft->text, "0");
    GameManager::set_RotationsLeft(11);
    EXPECT_EQ(ui().inGameUI->rotationsLeft->text, "11");
    GameManager::set_RotationsLeft(-1);
    EXPECT_EQ(GameManager::RotationsLeft(), 0);
    // The default of -5 differs from both 0 and the rejected -1, so a missing key would fail here
    // too.
    EXPECT_EQ(engine.prefs().GetInt("rotationsLeft", -5), 0);
    ui().Rotation();
    EXPECT_FALSE(GameManager::ShapRotate()) << "no rotate mode without rotations";
}

TEST_F(Counters, BestScoreAndVibrationAreShownAndStored) {
    GameManager::set_BestScore(321);
    EXPECT_EQ(ui().inGameUI->bestScore->text, "321");
    EXPECT_EQ(engine.prefs().GetInt("bestScore", 0), 321);
    GameManager::set_IsVibration(false);
    EXPECT_EQ(engine.prefs().GetInt("vibration", -1), 0);
    GameManager::set_IsVibration(true);
    EXPECT_EQ(engine.prefs().GetInt("vibration", -1), 1);
}

TEST_F(Counters, LevelEventsReachTheAnalytics) {
    auto recorder = std::make_unique<eng::RecordingAnalytics>();
    // The reference is taken before ownership moves to the engine. The recorder itself stays where
    // it is, so the events remain readable while the engine keeps it.
    eng::RecordingAnalytics& events = *recorder;
    engine.SetAnalytics(std::move(recorder));
    GameManager::SendLevel("4", "9000");
    EXPECT_TRUE(engine.log().Contains("LEVELACHIVEMENT: 2"));
    // Stops the test before the indexing below if either event is absent.
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].name, "af_level_achieved");
    EXPECT_EQ(events.events[0].values,
              (std::map<std::string, std::string>{{"af_level", "4"}, {"af_score", "9000"}}));
    EXPECT_EQ(events.events[1].name, "af_level_4");
    EXPECT_TRUE(events.events[1].values.empty());
}

TEST_F(Counters, ARestoredScoreThatCannotBeReadStartsFromZero) {
    // The stored text must be in place before StartRound, which is when the score is restored.
    engine.prefs().SetString("Score", "not an encrypted score");
    StartRound();
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_TRUE(GameManager::GameStart()) << "the round goes on";
    EXPECT_TRUE(engine.log().Contains("ScoreAfterReset : 0"));
}

TEST_F(Counters, AStoredScoreComesBackAtTheRoundStart) {
    engine.prefs().SetString("Score", AESEncryptor::EncryptInt(777));
    StartRound();
    EXPECT_EQ(GameManager::Score(), 777);
    // The display keeps a score of its own, which must follow the restored one.
    EXPECT_EQ(ui().inGameUI->_score(), 777);
    EXPECT_TRUE(engine.log().Contains("ScoreAfterReset : 777"));
}

}  // namespace
