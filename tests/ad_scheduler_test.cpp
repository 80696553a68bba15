#include "ads_fixture.h"

#include <chrono>

#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace {

using eng::ads::Network;
using AdScheduler = AdsFixture;

TEST_F(AdScheduler, InterstitialsRotateOverTheThreeNetworks) {
    WaitForNetworks();
    for (Network expected : {Network::A, Network::B, Network::C, Network::A}) {
        ads().StartInterstitialAd();
        ASSERT_EQ(ShownNetwork(), expected);
        EXPECT_TRUE(ads().adplaying);
        CloseTopAd();
        EXPECT_FALSE(ads().adplaying) << "the interstitial's close clears it";
    }
}

TEST_F(AdScheduler, ARewardedAdShiftsTheRotation) {
    WaitForNetworks();
    ads().StartInterstitialAd();
    ASSERT_EQ(ShownNetwork(), Network::A);
    CloseTopAd();
    ads().StartRewardAD();
    ASSERT_EQ(ShownNetwork(), Network::A);
    EXPECT_TRUE(topAd()->rewardedFormat());
    CloseTopAd();
    ads().StartInterstitialAd();
    EXPECT_EQ(ShownNetwork(), Network::C);
}

TEST_F(AdScheduler, ANetworkNotYetStartedIsWaitedForWithoutTryingOthers) {
    faults = {{Network::B, {.init = true}}};
    ads().adind = 1;
    ads().StartInterstitialAd();
    engine.StepSeconds(3);
    EXPECT_TRUE(house().panels().empty());
    EXPECT_EQ(ads().adind, 1);
    EXPECT_TRUE(ads().IsInvoking("StartInterstitialAd")) << "asks B again every half second";
}

struct BreakCase {
    int level;
    int points;
    double seconds;
    bool due;
};

TEST_F(AdScheduler, AnAdBreakFallsDueByPointsOrPlayTime) {
    WaitForNetworks();
    StartRound();
    if (topAd()) CloseTopAd();
    for (BreakCase c : {BreakCase{3, 799, 149, false}, BreakCase{3, 800, 0, true},
                        BreakCase{3, 0, 150, true}, BreakCase{9, 1199, 214, false},
                        BreakCase{9, 1200, 0, true}, BreakCase{9, 0, 215, true}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.points << " points, "
                                        << c.seconds << " s");
        ui().AdbreakUI(false);
        GameManager::set_Level(c.level);
        ads().LevelStarted(c.level);
        ASSERT_FALSE(ads().CurrentLvlAdShown);
        GameManager::set_Score(GameManager::Score() + c.points);  // through the score setter
        EXPECT_EQ(engine.prefs().GetInt("currentScoreForAd", -1), c.points);
        engine.StepSeconds(c.seconds);
        engine.StepFrames(2);
        EXPECT_EQ(ads().CurrentLvlAdShown, c.due);
        EXPECT_EQ(static_cast<bool>(engine.Find("adBreakUi")), c.due);
        if (!c.due) continue;
        int before = ads().adind;
        engine.StepSeconds(2.1);
        EXPECT_EQ(ads().adind, before + 1) << "an interstitial two seconds later";
        EXPECT_FALSE(engine.Find("adBreakUi"));
        CloseTopAd();
    }
}

TEST_F(AdScheduler, LevelsZeroAndOneNeverArm) {
    WaitForNetworks();
    for (int level : {0, 1}) {
        GameManager::set_Level(level);
        ads().CurrentLvlAdShown = true;
        ads().LevelStarted(level);
        EXPECT_TRUE(ads().CurrentLvlAdShown) << level;
        ads().FirstAd = true;
        ads().StartInterstitialAd();
        EXPECT_TRUE(ads().CurrentLvlAdShown) << level;
        CloseTopAd();
    }
    GameManager::set_Level(2);
    ads().LevelStarted(2);
    EXPECT_FALSE(ads().CurrentLvlAdShown);
}

class Refocus : public AdsFixture {
  protected:
    std::chrono::system_clock::time_point now{
        std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12} +
        std::chrono::nanoseconds{123456789}};
    void SetUp() override {
        AdsFixture::SetUp();
        engine.SetWallClock([this] { return now; });
    }
};

TEST_F(Refocus, AnInterstitialAfterMoreThanTwentySecondsAway) {
    WaitForNetworks();
    struct Case {
        std::chrono::milliseconds away;
        bool ad;
    };
    for (Case c : {Case{std::chrono::milliseconds{20000}, false},
                   Case{std::chrono::milliseconds{21000}, true}}) {
        engine.SendApplicationFocus(false);
        ASSERT_TRUE(engine.prefs().HasKey("UnfocusTime"));
        EXPECT_TRUE(ads().CurrentLvlAdShown);
        now += c.away;
        int before = ads().adind;
        engine.SendApplicationFocus(true);
        EXPECT_EQ(ads().adind, before + (c.ad ? 1 : 0)) << c.away.count();
        EXPECT_EQ(engine.log().Contains("REFOCUS CALLED"), c.ad);
        if (c.ad) {
            EXPECT_EQ(ShownNetwork(), Network::A);
            CloseTopAd();
        }
    }
}

TEST_F(Refocus, NothingIsStoredWhileAnAdPlays) {
    WaitForNetworks();
    engine.prefs().SetString("UnfocusTime", ADManager::RoundTripText(now));
    ads().StartInterstitialAd();
    ASSERT_TRUE(ads().adplaying);
    engine.SendApplicationFocus(false);
    EXPECT_FALSE(engine.prefs().HasKey("UnfocusTime"));
    now += std::chrono::seconds(60);
    engine.SendApplicationFocus(true);
    EXPECT_FALSE(engine.log().Contains("REFOCUS CALLED"));
}

TEST(UnfocusTime, TheStoredTextRoundTrips) {
    auto moment = std::chrono::sys_days{std::chrono::year{2023} / 12 / 31} +
                  std::chrono::hours{23} + std::chrono::nanoseconds{999999900};
    std::string text = ADManager::RoundTripText(moment);
    ASSERT_EQ(text.size(), 33u) << text;  // yyyy-mm-ddThh:mm:ss.fffffff+hh:mm
    std::chrono::system_clock::time_point back;
    ASSERT_TRUE(ADManager::ParseRoundTrip(text, back));
    EXPECT_EQ(back, moment);
    ASSERT_TRUE(ADManager::ParseRoundTrip("2024-05-01T12:00:00.5000000+02:00", back));
    EXPECT_EQ(back, std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
                        std::chrono::hours{10} + std::chrono::milliseconds{500});
    for (const char* bad :
         {"", "yesterday", "2024-13-01T00:00:00.0000000+00:00", "2024-05-01T12:00:00.+02:00",
          "2024-05-01T12:00:00.0000000+02", "2024-05-01 12:00:00"}) {
        EXPECT_FALSE(ADManager::ParseRoundTrip(bad, back)) << bad;
    }
}

TEST_F(AdScheduler, AnUnreadableStoredMomentShowsNoAd) {
    WaitForNetworks();
    engine.prefs().SetString("UnfocusTime", "not a date");
    EXPECT_FALSE(ads().TimePassedForAD());
}

TEST_F(AdScheduler, TheRewardIsBookedOnceWhenReportedTwice) {
    WaitForNetworks();
    GameManager::set_Score(100);
    ads().rewardPopUp->EnableRewardPopup(500);
    ads().sliderScript->prevScore = 500;
    ads().StartRewardAD();
    EXPECT_FALSE(ads().rewardPopUp->claimButton->interactable());
    ASSERT_EQ(ShownNetwork(), Network::A);
    ASSERT_TRUE(StepUntil([&] { return topAd()->rewardEarned(); }, 60 * 6));
    EXPECT_EQ(GameManager::Score(), 600);
    EXPECT_FALSE(ui().rewardUi->activeSelf()) << "the payout closes the popup";
    ads().GetReward();  // as if a second network reported it too
    EXPECT_EQ(GameManager::Score(), 600);
}

TEST_F(AdScheduler, NetworkBsCompletedInterstitialClosesThePopupWithoutReward) {
    WaitForNetworks();
    GameManager::set_Score(100);
    ads().rewardPopUp->EnableRewardPopup(250);
    ads().canGetReward = true;
    ads().adind = 1;
    ads().StartInterstitialAd();
    ASSERT_EQ(ShownNetwork(), Network::B);
    CloseTopAd();
    EXPECT_FALSE(ui().rewardUi->activeSelf());
    EXPECT_EQ(GameManager::Score(), 100);
    EXPECT_FALSE(ads().adplaying);
    EXPECT_TRUE(engine.log().Contains("Loading Ad: Interstitial_Android"));
}

class DebugAds : public AdsFixture {
  protected:
    void SetUp() override {
        debug = true;
        AdsFixture::SetUp();
    }
};

TEST_F(DebugAds, TheDebugPanelShowsTheRotationIndex) {
    WaitForNetworks();
    ads().StartInterstitialAd();
    EXPECT_EQ(ui().deBugPanel->child(0)->GetBehaviour<eng::Label>()->text, "AD Ind = 1");
}

TEST_F(DebugAds, NetworkCsRewardedStubRewardsOnlyAfterItsRewardButton) {
    WaitForNetworks();
    auto& c = *ads().mediationManager;
    for (bool pressReward : {false, true}) {
        GameManager::set_Score(0);
        ads().canGetReward = true;
        c.ShowStubRewardedAd(c.rAdUnitId, nullptr);
        engine.Step(kStep);
        eng::Object* title = engine.Find("StubTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetBehaviour<eng::Label>()->text,
                  "Network C test rewarded ad:\nhouse-c-rewarded-android");
        if (pressReward) {
            player->Click(*engine.Find("StubReward"));
            app::PlayOut(engine, *player);
        }
        player->Click(*engine.Find("StubClose"));
        app::PlayOut(engine, *player);
        EXPECT_FALSE(engine.Find("StubTitle"));
        EXPECT_EQ(GameManager::Score() > 0, pressReward);
    }
}

TEST(StubEvents, ArePropertySetsOfTextsInOrder) {
    MediationAdManager::EventProps props{{"name", "OnRewardedAdReceivedRewardEvent"},
                                         {"adUnitId", "u1"},
                                         {"placement", ""},
                                         {"rewardLabel", "coins"},
                                         {"rewardAmount", "5"}};
    EXPECT_EQ(
        MediationAdManager::Serialize(props),
        R"({"name":"OnRewardedAdReceivedRewardEvent","adUnitId":"u1","placement":"","rewardLabel":"coins","rewardAmount":"5"})");
}

class NetworkCBackOff : public AdsFixture {
  protected:
    void SetUp() override {
        faults = {{Network::C, {.load = true}}};
        AdsFixture::SetUp();
    }
    // Seconds between consecutive load failures of network C, minus the load's own time.
    std::vector<double> Delays(int failures) {
        std::vector<double> at;
        int id = ads().mediationManager->network()->Interstitial.OnAdLoadFailedEvent.Add(
            [&](const std::string&, const eng::ads::netc::ErrorInfo&) {
                at.push_back(engine.time().time);
            });
        StepUntil([&] { return static_cast<int>(at.size()) > failures; }, 60 * 260);
        ads().mediationManager->network()->Interstitial.OnAdLoadFailedEvent.Remove(id);
        std::vector<double> out;
        for (size_t i = 1; i < at.size(); ++i) out.push_back(at[i] - at[i - 1] - 0.2);
        return out;
    }
};

TEST_F(NetworkCBackOff, DoublesUpToSixtyFourSecondsAndResetsOnALoad) {
    std::vector<double> delays = Delays(7);
    std::vector<double> expected{2, 4, 8, 16, 32, 64, 64};
    ASSERT_EQ(delays.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(delays[i], expected[i], 0.05) << i;
    house().settings.of(Network::C).load = false;
    ASSERT_TRUE(StepUntil([&] { return ads().mediationManager->retryAttempt == 0; }, 60 * 70));
    house().settings.of(Network::C).load = true;
    ads().mediationManager->LoadInterstitial();
    std::vector<double> after = Delays(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0], 2, 0.05);
}

}  // namespace
