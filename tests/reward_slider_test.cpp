// The end screen's reward slider and popup, through the whole scene: the bonus bands under
// the marker, the sweep's rhythm, a press, and a bonus booked after a rewarded ad.
#include <string>

#include "ads_fixture.h"
#include "platform/Prefs.h"
#include "platform/Tween.h"
#include "ui/EndGame.h"
#include "ui/InGame.h"
#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace {

class RewardSlider : public AdsFixture {
  protected:
    void EndRound() {
        // The fixture ends the round; the two further frames let the end screen update before a
        // test looks at the slider.
        AdsFixture::EndRound();
        engine.StepFrames(2);
    }

    SliderScript& script() { return *ads().sliderScript; }
    eng::Slider& bar() { return *script().slider; }
    // The button sits on the script's own object, which is why the tests press the bar by clicking
    // script().gameObject().
    eng::Button& barButton() { return *script().gameObject().GetBehaviour<eng::Button>(); }
    eng::Object& popup() { return *ui().rewardUi; }
    eng::Object& claim() { return *popup().FindChild("Card")->FindChild("Claim"); }

    // Closes and reopens the slider, as a new end screen does.
    void Reenable() {
        // Switching the object on again is what restarts the sweep and applies the connection
        // flag, so tests set timeForOneSlide or bEndConnection before calling this.
        script().gameObject().SetActive(false);
        script().gameObject().SetActive(true);
    }
};

struct Band {
    float position;
    int bonus;
};

// The bands are symmetric about 0.5: up to 0.06 away gives 500, 0.07 to 0.19 gives 250, 0.20 to
// 0.34 gives 100, and from 0.35 outwards 50. So 0.43 and 0.57, both 0.07 away, give 250.
TEST_F(RewardSlider, TheMarkersDistanceFromTheMiddlePicksTheBonus) {
    EndRound();
    // In order, so that every other case changes band; 0.16 and 0.84 lie 34 hundredths out.
    const Band table[] = {{0.5f, 500},  {0.44f, 500}, {0.43f, 250}, {0.31f, 250}, {0.30f, 100},
                          {0.16f, 100}, {0.15f, 50},  {0.84f, 100}, {0.85f, 50},  {0.f, 50},
                          {0.57f, 250}, {0.999f, 50}, {1.f, 50},    {0.56f, 500}};
    for (const Band& b : table) {
        SCOPED_TRACE(testing::Message() << "at " << b.position);
        // A running sweep would move the marker off the value set here before the script reads it.
        // The step afterwards is needed because the bonus is worked out in the frame update.
        engine.tweens().StopAll(bar());
        bar().set_value(b.position);
        engine.Step(kStep);
        EXPECT_EQ(script().prevScore, b.bonus);
        EXPECT_EQ(script().scoreAdd->text, "+ " + std::to_string(b.bonus));
    }
}

TEST_F(RewardSlider, TheLabelIsRewrittenOnlyWhenTheBandChanges) {
    EndRound();
    engine.tweens().StopAll(bar());
    bar().set_value(0.5f);
    engine.Step(kStep);
    // A marker text the script would never write: if it survives the next step, the label was not
    // touched.
    script().scoreAdd->text = "unchanged";
    bar().set_value(0.47f);  // still 500
    engine.Step(kStep);
    EXPECT_EQ(script().scoreAdd->text, "unchanged");
    // 0.30 from the middle, so the band changes from 500 to 100 and the label has to be written
    // again.
    bar().set_value(0.2f);
    engine.Step(kStep);
    EXPECT_EQ(script().scoreAdd->text, "+ 100");
}

TEST_F(RewardSlider, SweepsFromTheMiddleToTheEndsAndBack) {
    EndRound();
    // Two seconds from end to end, hence one second from the middle to the first end. It is set
    // before Reenable so that the new sweep uses it.
    script().timeForOneSlide = 2;
    bar().set_value(0.8f);  // wherever the last end screen froze it
    Reenable();
    EXPECT_FLOAT_EQ(bar().value(), 0.5f) << "each sweep starts in the middle";
    // The moments at which the marker stands at an end, and which end.
    std::vector<std::pair<double, float>> ends;
    double start = engine.time().time;
    while (engine.time().time - start < 5.5) {
        engine.Step(kStep);
        float v = bar().value();
        // The exact comparison counts only a marker that truly reaches the end, and the check
        // against the last entry keeps one that rests there for several frames from being counted
        // twice.
        if ((v == 0 || v == 1) && (ends.empty() || ends.back().second != v)) {
            ends.emplace_back(engine.time().time - start, v);
        }
        // Half a step either way picks out the frame nearest two seconds, midway between the low
        // end at one second and the high end at three.
        if (std::abs(engine.time().time - start - 2) < kStep / 2) {
            EXPECT_NEAR(v, 0.5f, 0.02f) << "half way up at two seconds";
        }
    }
    // Low end at 1 s, high end at 3 s, low end at 5 s; the loop stops at 5.5 s, before the next
    // end would be due at 7 s.
    const std::pair<double, float> expected[] = {{1, 0}, {3, 1}, {5, 0}};
    ASSERT_EQ(ends.size(), std::size(expected));
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_NEAR(ends[i].first, expected[i].first, 2.5 * kStep) << i;
        EXPECT_EQ(ends[i].second, expected[i].second) << i;
    }
}

TEST_F(RewardSlider, OfflineTheMarkerStandsAndCannotBePressed) {
    EndRound();
    GameManager::bEndConnection = false;
    Reenable();
    EXPECT_FALSE(barButton().interactable());
    // Long enough for a running sweep to have left the middle, so a value still at 0.5 shows that
    // none was started.
    engine.StepSeconds(1.5);
    EXPECT_FLOAT_EQ(bar().value(), 0.5f);
    player->Click(script().gameObject());
    app::PlayOut(engine, *player);
    engine.StepFrames(2);
    EXPECT_FALSE(popup().activeSelf());
}

TEST_F(RewardSlider, APressFreezesTheMarkerAndOffersItsBonus) {
    WaitForNetworks();
    EndRound();
    ASSERT_TRUE(barButton().interactable());
    // The sweep itself brings the marker into the 250 band; nothing is set by hand, so the press
    // meets a moving marker.
    ASSERT_TRUE(StepUntil([&] { return script().prevScore == 250; }, 240));
    player->Click(script().gameObject());
    app::PlayOut(engine, *player);
    engine.Step(kStep);
    ASSERT_TRUE(popup().activeSelf());
    const float frozen = bar().value();
    // Read after the press instead of taken as 250, since the marker may move on while the click
    // plays out; label and popup must agree with the value it froze at.
    const int offered = script().prevScore;
    EXPECT_EQ(script().scoreAdd->text, "+ " + std::to_string(offered));
    EXPECT_EQ(ads().rewardPopUp->r_Text->text, "+" + std::to_string(offered) + " Points");
    EXPECT_TRUE(ads().rewardPopUp->claimButton->interactable());
    EXPECT_FALSE(barButton().interactable()) << "no second press";
    EXPECT_TRUE(ads().CurrentLvlAdShown);
    engine.StepSeconds(1);
    EXPECT_EQ(bar().value(), frozen);
}

TEST_F(RewardSlider, ABookedRewardShowsAtOnceAndClearsTheSavedRound) {
    WaitForNetworks();
    GameManager::set_BestScore(100);  // a best that the bonus beats
    EndRound();
    // Checked first so that the key's absence after the payout shows that the reward removed it.
    ASSERT_TRUE(engine.prefs().HasKey("BoardState"));
    ASSERT_TRUE(StepUntil([&] { return script().prevScore == 250; }, 240));
    player->Click(script().gameObject());
    app::PlayOut(engine, *player);
    engine.Step(kStep);
    ASSERT_TRUE(popup().activeSelf());
    EndGame& end = *ui().endGameUI;
    InGame& hud = *ui().inGameUI;
    const int before = GameManager::Score();
    // Taken before the claim, as the gauge's expected value is worked out from it.
    const int leftBefore = std::stoi(end.nextReward->text);
    player->Click(claim());
    app::PlayOut(engine, *player);
    EXPECT_FALSE(ads().rewardPopUp->claimButton->interactable()) << "while the ad is asked for";
    ASSERT_EQ(ShownNetwork(), eng::ads::Network::A);
    EXPECT_TRUE(topAd()->rewardedFormat());
    // Stops at the first frame in which the score differs. No frame is stepped between here and
    // CloseTopAd, so the checks in between see the state of the payout frame itself.
    ASSERT_TRUE(StepUntil([&] { return GameManager::Score() != before; }, 60 * 6));
    // The same frame as the payout: nothing counts up.
    EXPECT_EQ(GameManager::Score(), before + 250);
    EXPECT_EQ(hud._score(), before + 250);
    EXPECT_EQ(end.finalScore->text, std::to_string(before + 250));
    // The remainder stops at zero: 300 left becomes 50, while 100 left becomes 0 and not -150.
    EXPECT_EQ(std::stoi(end.nextReward->text), std::max(0, leftBefore - 250))
        << "the next-reward gauge is recomputed";
    EXPECT_FALSE(engine.prefs().HasKey("Score"));
    EXPECT_FALSE(engine.prefs().HasKey("BoardState"));
    EXPECT_FALSE(popup().activeSelf());
    EXPECT_FALSE(ads().playAgainButton->interactable());
    EXPECT_FALSE(GameManager::firstPiecePlaced) << "the combo bonus ignores these points";
    // Closing the ad and waiting a second gives a second payout the chance to show; the score must
    // still be up by 250 only.
    CloseTopAd();
    engine.StepSeconds(1);
    EXPECT_EQ(GameManager::Score(), before + 250) << "booked once";
    EXPECT_EQ(GameManager::BestScore(), before + 250);
    EXPECT_FALSE(ui().newScorePanel()->activeSelf()) << "a reward never brings up the new best";
}

TEST_F(RewardSlider, TheBarSaysWhatCameOfTheBonus) {
    WaitForNetworks();
    EndRound();
    eng::Label& hint = *script().hint;
    EXPECT_EQ(hint.text, "TAP THE BAR FOR A BONUS");
    ASSERT_TRUE(StepUntil([&] { return script().prevScore == 100; }, 240));
    player->Click(script().gameObject());
    app::PlayOut(engine, *player);
    EXPECT_EQ(hint.text, "WATCH AN AD TO GET YOUR BONUS");
    player->Click(claim());
    app::PlayOut(engine, *player);
    // topAd() is tested first because no ad may be open yet in the early frames. The ad is closed
    // only once its reward is earned, which the hint then reports.
    ASSERT_TRUE(StepUntil([&] { return topAd() && topAd()->rewardEarned(); }, 60 * 7));
    CloseTopAd();
    EXPECT_EQ(hint.text, "+100 POINTS ADDED");

    // The next end screen: the bonus offered and turned down.
    Reenable();
    engine.Step(kStep);
    EXPECT_EQ(hint.text, "TAP THE BAR FOR A BONUS");
    player->Click(script().gameObject());
    app::PlayOut(engine, *player);
    player->Click(*popup().FindChild("Card")->FindChild("Close"));
    app::PlayOut(engine, *player);
    EXPECT_FALSE(popup().activeSelf());
    EXPECT_EQ(hint.text, "NO BONUS THIS ROUND");

    // The flag is changed before the slider reopens, so the new hint comes from the offline state
    // and replaces the one left by the declined bonus.
    GameManager::bEndConnection = false;
    Reenable();
    engine.Step(kStep);
    EXPECT_EQ(hint.text, "NO BONUS WHILE OFFLINE");
}

}  // namespace
