// Pictures of the advertising moments: a house interstitial over the game, the banner in
// play, the ad-break notice, network C's test stub and the end screen with the reward
// slider and its popup.
#include "ads_fixture.h"
#include "screen_shots.h"
#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace {

using eng::ads::Network;
using AdScreenShots = ShotsOf<AdsFixture>;

TEST_F(AdScreenShots, AnInterstitialOverTheRound) {
    WaitForNetworks();
    StartRound();
    ASSERT_EQ(ShownNetwork(), Network::A);
    // The fixture's countdown lasts 5 seconds, so 1.5 seconds in the panel is still counting and
    // not yet closable.
    engine.StepSeconds(1.5);  // the countdown is under way
    eng::DrawList list = Shoot("ad_interstitial");
    EXPECT_TRUE(Shows(list, "NETWORK A")) << "the panel names its network";
    EXPECT_TRUE(Shows(list, "INTERSTITIAL"));
}

TEST_F(AdScreenShots, AnInterstitialOnceItsCountdownIsOver) {
    WaitForNetworks();
    StartRound();
    ASSERT_EQ(ShownNetwork(), Network::A);
    // At 60 frames a second the limit of 60 * 6 = 360 frames is six seconds, one more than the
    // fixture's countdown.
    ASSERT_TRUE(StepUntil([&] { return topAd()->countdownDone(); }, 60 * 6));
    engine.StepFrames(2);
    eng::DrawList list = Shoot("ad_interstitial_closable");
    EXPECT_TRUE(Shows(list, "CLOSE"));
    EXPECT_TRUE(Shows(list, "You can close the ad"));
}

TEST_F(AdScreenShots, TheRewardedAdOverTheEndScreenOnceEarned) {
    WaitForNetworks();
    EndRound();
    player->Click(ads().sliderScript->gameObject());
    app::PlayOut(engine, *player);
    player->Click(ads().rewardPopUp->claimButton->gameObject());
    app::PlayOut(engine, *player);
    // EndRound closes an ad that came up with the round, so this waits for a new panel; topAd() is
    // null until it opens, hence the check before rewardEarned().
    ASSERT_TRUE(StepUntil([&] { return topAd() && topAd()->rewardEarned(); }, 60 * 7));
    engine.StepFrames(2);
    eng::DrawList list = Shoot("ad_rewarded_earned");
    EXPECT_TRUE(Shows(list, "Reward earned"));
}

TEST_F(AdScreenShots, TheBannerInPlay) {
    WaitForNetworks();
    ASSERT_TRUE(StepUntil([&] { return !house().banners().empty(); }, 60 * 10));
    StartRound();
    // CloseTopAd fails when no ad is in front, so it is called only if the round start brought one
    // up.
    if (topAd()) CloseTopAd();
    engine.StepFrames(30);
    Shoot("ad_banner_in_play");
    EXPECT_TRUE(ui().inGamePanel()->activeSelf());
    EXPECT_EQ(house().banners().size(), 1u);
}

TEST_F(AdScreenShots, TheAdBreakNotice) {
    WaitForNetworks();
    StartRound();
    if (topAd()) CloseTopAd();
    // The notice is switched on directly, so the picture does not depend on when the game would
    // show it.
    ui().AdbreakUI(true);
    engine.StepFrames(20);
    Shoot("ad_break");
    EXPECT_TRUE(engine.Find("adBreakUi"));
}

TEST_F(AdScreenShots, TheEndScreenWithTheSliderAndThePopup) {
    WaitForNetworks();
    EndRound();
    engine.StepFrames(50);
    eng::DrawList sweeping = Shoot("end_screen_slider");
    SliderScript& slider = *ads().sliderScript;
    EXPECT_TRUE(Shows(sweeping, slider.scoreAdd->text));
    // The sweep keeps changing the score, so the click follows in the very frame where prevScore
    // is 250; frames stepped in between could change the offer from the "+250 Points" expected
    // below.
    ASSERT_TRUE(StepUntil([&] { return slider.prevScore == 250; }, 240));
    player->Click(slider.gameObject());
    app::PlayOut(engine, *player);
    engine.StepFrames(20);
    eng::DrawList offered = Shoot("end_screen_popup");
    EXPECT_TRUE(Shows(offered, "+250 Points"));
}

class DebugAdScreenShots : public AdScreenShots {
  protected:
    void SetUp() override {
        // Set before the base SetUp, which copies the flag into the scene options and builds the
        // scene; setting it later would have no effect on that scene.
        debug = true;
        AdScreenShots::SetUp();
    }
};

TEST_F(DebugAdScreenShots, NetworkCsRewardedStub) {
    WaitForNetworks();
    auto& c = *ads().mediationManager;
    c.ShowStubRewardedAd(c.rAdUnitId, nullptr);
    engine.StepFrames(2);
    player->Click(*engine.Find("StubReward"));
    app::PlayOut(engine, *player);
    eng::DrawList list = Shoot("ad_stub_rewarded");
    EXPECT_TRUE(Shows(list, "Reward granted. Will send reward callback on ad close."));
}

}  // namespace
