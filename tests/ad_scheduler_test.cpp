/*
 * Drives the ad scheduler through a stepped engine and checks which network shows an ad, when a
 * break falls due, what a return to the game brings and when a reward is booked. Most scheduler
 * tests wait for the networks first, then call ads() directly and read the outcome from the top
 * panel, adind, the preferences or the log. The derived fixtures for faults and debug mode set
 * their fields before AdsFixture::SetUp runs, while Refocus replaces the wall clock after it.
 */
#include "ads_fixture.h"

#include <chrono>

#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace {

using eng::ads::Network;
using AdScheduler = AdsFixture;

TEST_F(AdScheduler, InterstitialsRotateOverTheThreeNetworks) {
    WaitForNetworks();
    // The fourth entry is A again, to prove that the rotation wraps after C. Each ad is closed
    // before the next one is asked for.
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
    // The rewarded ad used up B's turn although A showed it, so C comes next instead of B.
    EXPECT_EQ(ShownNetwork(), Network::C);
}

class NetworkBNeverStarts : public AdsFixture {
  protected:
    void SetUp() override {
        // The fault has to be in place before the base SetUp for network B to fail from the start.
        faults = {{Network::B, {.init = true}}};
        AdsFixture::SetUp();
    }
};

TEST_F(NetworkBNeverStarts, ItsTurnIsWaitedForWithoutTryingOthers) {
    ASSERT_TRUE(StepUntil([&] { return ads().NetAReady && ads().NetCReady; }, 120));
    engine.StepSeconds(0.5);
    // Puts the rotation straight on B's turn, the one network that cannot answer.
    ads().adind = 1;
    ads().StartInterstitialAd();
    engine.StepSeconds(3);
    EXPECT_FALSE(ads().NetBReady);
    EXPECT_TRUE(house().panels().empty());
    // The index stays on B: a network that is not ready keeps its turn instead of passing it to C.
    EXPECT_EQ(ads().adind, 1);
    EXPECT_TRUE(ads().IsInvoking("StartInterstitialAd")) << "asks B again every half second";
}

// An ad break on a level: `points` and `seconds` of play leave it one short of due, then
// one more point or one more step of play time brings it.
struct BreakCase {
    int level;
    int points;
    double seconds;
    bool lastStepIsAPoint;
};

// GoogleTest finds this overload by argument lookup and prints the case readably when a test
// fails.
void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << "level " << c.level << ", " << c.points << " points, " << c.seconds << " s";
}

class AdBreak : public AdsFixture, public ::testing::WithParamInterface<BreakCase> {
  protected:
    // Half-second frames: exact in binary, so play time lands on the thresholds, and
    // minutes of play take few frames.
    static constexpr float kCoarseStep = 0.5f;
};

TEST_P(AdBreak, FallsDueByPointsOrPlayTime) {
    const BreakCase& c = GetParam();
    WaitForNetworks();
    StartRound();
    // Starting the round may leave an ad on top, which is closed before the counting begins.
    if (topAd()) CloseTopAd();
    GameManager::set_Level(c.level);
    ads().LevelStarted(c.level);
    // The flag must be down here, or the later check that the break has fallen due would prove
    // nothing.
    ASSERT_FALSE(ads().CurrentLvlAdShown);
    GameManager::set_Score(GameManager::Score() + c.points);  // through the score setter
    EXPECT_EQ(ads().currentScoreForAd, c.points);
    EXPECT_EQ(engine.prefs().GetInt("currentScoreForAd", -1), c.points);
    // For 149.5 s this steps 299 frames of half a second, so one more coarse step reaches exactly
    // 150 s. In the points case play stops at 149 s, well short, and the 800th point alone brings
    // the break.
    engine.StepFrames(static_cast<int>(c.seconds / kCoarseStep), kCoarseStep);
    EXPECT_FALSE(ads().CurrentLvlAdShown) << "one short of due";
    EXPECT_FALSE(engine.Find("adBreakUi"));
    if (c.lastStepIsAPoint) {
        GameManager::set_Score(GameManager::Score() + 1);
        engine.Step(kStep);
    } else {
        engine.Step(kCoarseStep);
    }
    ASSERT_TRUE(ads().CurrentLvlAdShown) << "due";
    EXPECT_TRUE(engine.Find("adBreakUi")) << "the ad-break panel comes first";
    EXPECT_EQ(engine.prefs().GetInt("currentScoreForAd", -1), 0);
    int before = ads().adind;
    // The two stretches, 1.9 s and then 0.2 s, straddle the two-second delay, so the ad must come
    // neither early nor much late.
    engine.StepSeconds(1.9, kStep);
    EXPECT_EQ(ads().adind, before) << "not before two seconds";
    engine.StepSeconds(0.2, kStep);
    EXPECT_EQ(ads().adind, before + 1) << "an interstitial two seconds later";
    EXPECT_FALSE(engine.Find("adBreakUi"));
    EXPECT_FALSE(ads().CurrentLvlAdShown) << "the counters restart";
    EXPECT_EQ(ads().currentScoreForAd, 0);
    // The hand-off happened within the last 0.2 s stretch, so a restarted clock cannot have
    // counted more than that.
    EXPECT_LT(ads().timePassed, 0.2f) << "play time counts afresh from the hand-off";
    CloseTopAd();
}

// Level 3: 800 points or 150 s; level 9 takes level 6's 1200 points or 215 s.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AdBreak,
    ::testing::Values(BreakCase{3, 799, 149, true}, BreakCase{3, 799, 149.5, false},
                      BreakCase{9, 1199, 214, true}, BreakCase{9, 1199, 214.5, false}),
    [](const auto& info) {
        const BreakCase& c = info.param;
        // Test names must be unique within the suite and free of spaces, which level plus trigger
        // gives, as in Level3ByPoints.
        return "Level" + std::to_string(c.level) + (c.lastStepIsAPoint ? "ByPoints" : "ByTime");
    });

TEST_F(AdScheduler, LevelsZeroAndOneNeverArm) {
    WaitForNetworks();
    for (int level : {0, 1}) {
        GameManager::set_Level(level);
        // The flag is raised by hand so that a level which armed the counters would show up by
        // clearing it. Levels 0 and 1 leave it up, both on LevelStarted and after an interstitial;
        // level 2 clears it.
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
    // At the clock's own precision (microseconds in the browser build).
    std::chrono::system_clock::time_point now{
        std::chrono::floor<std::chrono::system_clock::duration>(
            std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12} +
            std::chrono::nanoseconds{123456789})};
    void SetUp() override {
        AdsFixture::SetUp();
        // The clock reads the member on each call, so adding to now moves the engine's wall time
        // without stepping frames.
        engine.SetWallClock([this] { return now; });
    }
};

TEST_F(Refocus, AnInterstitialAfterMoreThanTwentySecondsAway) {
    WaitForNetworks();
    struct Case {
        std::chrono::milliseconds away;
        bool ad;
    };
    // Exactly 20 s is still too short. The case without an ad has to run first, because the log
    // keeps its lines and an earlier "REFOCUS CALLED" would fail the check for its absence.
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
    // A planted moment shows that losing focus during an ad removes the key rather than merely not
    // writing it. The 60 s away would otherwise be long enough for an ad.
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
    // The text holds seven fraction digits, steps of 100 ns, and 999999900 ns fits them exactly.
    // It also sits just below a full second, where rounding up would carry over.
    auto moment = std::chrono::floor<std::chrono::system_clock::duration>(
        std::chrono::sys_days{std::chrono::year{2023} / 12 / 31} + std::chrono::hours{23} +
        std::chrono::nanoseconds{999999900});
    std::string text = ADManager::RoundTripText(moment);
    ASSERT_EQ(text.size(), 33u) << text;  // yyyy-mm-ddThh:mm:ss.fffffff+hh:mm
    std::chrono::system_clock::time_point back;
    ASSERT_TRUE(ADManager::ParseRoundTrip(text, back));
    EXPECT_EQ(back, moment);
    // The offset is taken off to reach UTC: 12:00 at +02:00 is 10:00, and the fraction .5000000 is
    // 500 ms.
    ASSERT_TRUE(ADManager::ParseRoundTrip("2024-05-01T12:00:00.5000000+02:00", back));
    EXPECT_EQ(back, std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
                        std::chrono::hours{10} + std::chrono::milliseconds{500});
    // Among the refused texts are a month 13, a decimal point without digits, an offset without
    // minutes and a date split from its time by a space.
    for (const char* bad :
         {"", "yesterday", "2024-13-01T00:00:00.0000000+00:00", "2024-05-01T12:00:00.+02:00",
          "2024-05-01T12:00:00.0000000+02", "2024-05-01 12:00:00"}) {
        EXPECT_FALSE(ADManager::ParseRoundTrip(bad, back)) << bad;
    }
}

TEST_F(AdScheduler, AnUnreadableStoredMomentShowsNoAd) {
    WaitForNetworks();
    engine.prefs().SetString("UnfocusTime", "not a date");
    // Text that cannot be parsed counts as not enough time away, so no ad follows from it.
    EXPECT_FALSE(ads().TimePassedForAD());
}

TEST_F(AdScheduler, TheRewardIsBookedOnceWhenReportedTwice) {
    WaitForNetworks();
    GameManager::set_Score(100);
    ads().rewardPopUp->EnableRewardPopup(500);
    // Claiming books the slider's prevScore, not the number handed to the popup, so the test sets
    // both to 500.
    ads().sliderScript->prevScore = 500;
    ads().StartRewardAD();
    EXPECT_FALSE(ads().rewardPopUp->claimButton->interactable());
    ASSERT_EQ(ShownNetwork(), Network::A);
    ASSERT_TRUE(StepUntil([&] { return topAd()->rewardEarned(); }, 60 * 6));
    EXPECT_EQ(GameManager::Score(), 600);
    EXPECT_FALSE(ui().rewardUi->activeSelf()) << "the payout closes the popup";
    // The first payout made 100 + 500 = 600; a second booking would make it 1100.
    ads().GetReward();  // as if a second network reported it too
    EXPECT_EQ(GameManager::Score(), 600);
}

TEST_F(AdScheduler, NetworkBsCompletedInterstitialClosesThePopupWithoutReward) {
    WaitForNetworks();
    GameManager::set_Score(100);
    ads().rewardPopUp->EnableRewardPopup(250);
    // With a reward marked as owed, the unchanged score of 100 proves that a closed interstitial
    // does not pay it.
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
    // The panel shows the index after the ad has taken its turn, hence 1 and not 0.
    EXPECT_EQ(ui().deBugPanel->child(0)->GetBehaviour<eng::Label>()->text, "AD Ind = 1");
}

TEST_F(DebugAds, NetworkCsRewardedStubRewardsOnlyAfterItsRewardButton) {
    WaitForNetworks();
    auto& c = *ads().mediationManager;
    // The pass without the reward button comes first and must leave the score at 0 and the reward
    // still owed; the second pass earns the 250.
    for (bool pressReward : {false, true}) {
        GameManager::set_Score(0);
        ads().sliderScript->prevScore = 250;  // the bonus under the slider's marker
        ads().canGetReward = true;
        // Calls network C's stub directly, so the outcome does not depend on whose turn it is.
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
        EXPECT_EQ(GameManager::Score(), pressReward ? 250 : 0);
        EXPECT_EQ(ads().canGetReward, !pressReward) << "only a paid reward settles the debt";
    }
}

TEST(StubEvents, ArePropertySetsOfTextsInOrder) {
    // The expected text keeps the order given here, keeps the empty placement and quotes the
    // amount as text, "5" and not 5.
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
        // Seven delays need eight failures, since each delay is the gap between two neighbours.
        Await([&] { return static_cast<int>(at.size()) > failures; }, 60 * 260,
              "the load failures");
        // The handler writes to the local vector by reference, so it has to be removed before this
        // function returns.
        ads().mediationManager->network()->Interstitial.OnAdLoadFailedEvent.Remove(id);
        std::vector<double> out;
        // A gap of 2.2 s between two failures therefore counts as a delay of 2 s.
        for (size_t i = 1; i < at.size(); ++i) out.push_back(at[i] - at[i - 1] - 0.2);
        return out;
    }
};

TEST_F(NetworkCBackOff, DoublesUpToSixtyFourSecondsAndResetsOnALoad) {
    std::vector<double> delays = Delays(7);
    // The wait doubles with each failure until 64 s and then stays there, which the repeated last
    // entry checks.
    std::vector<double> expected{2, 4, 8, 16, 32, 64, 64};
    ASSERT_EQ(delays.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(delays[i], expected[i], 0.05) << i;
    // Lifting the fault lets one load succeed, which sets retryAttempt back to 0. The fault then
    // returns and a load is asked for by hand, so the new series has to begin at 2 s rather than
    // go on at 64 s.
    house().settings.of(Network::C).load = false;
    ASSERT_TRUE(StepUntil([&] { return ads().mediationManager->retryAttempt == 0; }, 60 * 70));
    house().settings.of(Network::C).load = true;
    ads().mediationManager->LoadInterstitial();
    std::vector<double> after = Delays(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0], 2, 0.05);
}

}  // namespace
