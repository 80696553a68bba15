// Back, as a backend sends it for Escape or a phone's back key: it dismisses the panel in
// front as that panel's own control would, opens the settings during a round when nothing
// is in front, and does nothing else.
#include "ads_fixture.h"
#include "ui/CongratsUi.h"
#include "ui/RewardPopUp.h"
#include "ui/SettingsUi.h"
#include "ui/SliderScript.h"

namespace {

class Back : public GameFixture {
  protected:
    void PressBack() {
        engine.SendCommand(eng::Command::Back);
        engine.StepFrames(2);
    }
};

TEST_F(Back, DuringARoundOpensTheSettingsAndThenClosesThem) {
    StartRound();
    ASSERT_FALSE(ui().settingsPanel()->activeSelf());
    PressBack();
    EXPECT_TRUE(ui().settingsPanel()->activeSelf());
    EXPECT_TRUE(ui().settingsUi->homeButton->activeSelf()) << "as opened by the gear";
    PressBack();
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
    EXPECT_TRUE(GameManager::GameStart()) << "still playing";
}

TEST_F(Back, OnTheStartScreenChangesNothing) {
    PressBack();
    EXPECT_TRUE(ui().startPanel()->activeSelf());
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
    EXPECT_FALSE(GameManager::GameStart());
}

TEST_F(Back, ClosesTheTopmostNoticeOnlyAsItsOwnControlDoes) {
    StartRound();
    // The level-up notice of level 3 asks for a rating once closed: Back closes it that way,
    // then the rating notice on top (as "later"), then opens the settings.
    GameManager::set_Level(3);
    ui().congratsPanel()->SetActive(true);
    engine.Step(kStep);
    PressBack();
    EXPECT_FALSE(ui().congratsPanel()->activeSelf());
    ASSERT_TRUE(ui().rateUi->activeSelf()) << "closed as its OK button closes it";
    EXPECT_FALSE(ui().settingsPanel()->activeSelf()) << "one step at a time";
    PressBack();
    EXPECT_FALSE(ui().rateUi->activeSelf());
    EXPECT_EQ(engine.prefs().GetInt("check", 0), 1) << "answered, as by its LATER button";
    PressBack();
    EXPECT_TRUE(ui().settingsPanel()->activeSelf());
}

TEST_F(Back, TheAdBreakNoticeKeepsItFromTheRound) {
    StartRound();
    ui().AdbreakUI(true);
    engine.Step(kStep);
    PressBack();
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
}

class BackWithAds : public AdsFixture {
  protected:
    void PressBack() {
        engine.SendCommand(eng::Command::Back);
        engine.StepFrames(2);
    }
};

TEST_F(BackWithAds, AnAdInFrontTakesItAndClosesOnlyOnceItMay) {
    WaitForNetworks();
    StartRound();
    ASSERT_EQ(ShownNetwork(), eng::ads::Network::A);
    eng::ads::HouseAdPanel* ad = topAd();
    PressBack();
    EXPECT_EQ(topAd(), ad) << "the countdown runs";
    EXPECT_FALSE(ui().settingsPanel()->activeSelf()) << "the round under the ad stays as it is";
    ASSERT_TRUE(StepUntil([&] { return ad->countdownDone(); }, 60 * 6));
    PressBack();
    EXPECT_EQ(topAd(), nullptr);
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
    PressBack();
    EXPECT_TRUE(ui().settingsPanel()->activeSelf());
}

TEST_F(BackWithAds, OnTheEndScreenItTurnsTheOfferedBonusDown) {
    WaitForNetworks();
    EndRound();
    engine.StepFrames(2);
    SliderScript& slider = *ads().sliderScript;
    player->Click(slider.gameObject());
    app::PlayOut(engine, *player);
    ASSERT_TRUE(ui().rewardUi->activeSelf());
    PressBack();
    EXPECT_FALSE(ui().rewardUi->activeSelf());
    EXPECT_EQ(slider.hint->text, "NO BONUS THIS ROUND");
    PressBack();
    EXPECT_TRUE(ui().endPanel()->activeSelf()) << "the end screen itself stays";
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
}

}  // namespace
