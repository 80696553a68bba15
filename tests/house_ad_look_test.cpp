// A house ad as the player meets it: an interstitial's close control appears only when its
// countdown ends, a rewarded ad hides everything beneath it to the end, and the ad unit id is
// a developer's aid that only --debug prints. The debug panel stays over everything, ads too.
#include <algorithm>
#include <set>

#include "ads_fixture.h"
#include "platform/DrawList.h"
#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace {

using eng::ads::Network;

// Drives the whole game through the fixture, then judges the ad by the engine's draw list, where a
// later item counts as drawn over an earlier one. Each test waits for the networks first, then
// brings an ad to the front by starting a round or by claiming the bonus on the end screen. The
// tests step the engine before they read the list, and match its items to scene objects by name.
class HouseAdLook : public AdsFixture {
  protected:
    // Names of the objects of the ad in front: what may be drawn over its shade.
    std::set<std::string> AdObjectNames() {
        std::set<std::string> names;
        // Walks the ad's whole object tree with an explicit stack. Names are gathered rather than
        // pointers because a draw item is matched by its objectName.
        std::vector<eng::Object*> stack{&topAd()->gameObject()};
        while (!stack.empty()) {
            eng::Object* o = stack.back();
            stack.pop_back();
            names.insert(o->name());
            for (eng::Object* c : o->children()) stack.push_back(c);
        }
        return names;
    }

    // The whole string must match, and only text items count. The draw list is built anew on each
    // call, so the answer reflects the engine's current state.
    bool ShowsText(const std::string& text) {
        for (const auto& item : engine.BuildDrawList().items) {
            if (item.kind == eng::DrawItem::Kind::Text && item.text == text) return true;
        }
        return false;
    }

    // The rewarded ad of the end screen's bonus, as the player asks for it.
    void AskForTheBonus() {
        // The order matters: the round must end before the slider is clicked, and each click is
        // played out before the next step relies on its result.
        EndRound();
        SliderScript& slider = *ads().sliderScript;
        player->Click(slider.gameObject());
        app::PlayOut(engine, *player);
        player->Click(ads().rewardPopUp->claimButton->gameObject());
        app::PlayOut(engine, *player);
        ASSERT_TRUE(StepUntil([&] { return topAd() != nullptr; }, 120));
        ASSERT_TRUE(topAd()->rewardedFormat());
    }
};

TEST_F(HouseAdLook, AnInterstitialsCloseControlAppearsWhenItsCountdownEnds) {
    WaitForNetworks();
    StartRound();
    ASSERT_EQ(ShownNetwork(), Network::A);
    eng::ads::HouseAdPanel* ad = topAd();
    eng::Object& close = ad->closeButton()->gameObject();
    engine.StepSeconds(1.5);
    EXPECT_TRUE(ShowsText("Close in 4"));
    EXPECT_FALSE(close.activeInHierarchy()) << "no close control while it counts down";
    // The control is inactive here, so the click is only aimed at its place. Comparing with the
    // saved pointer catches both a closed ad and a different one that took its place.
    player->Click(close);  // where it will be
    app::PlayOut(engine, *player);
    EXPECT_EQ(topAd(), ad) << "still in front";
    ASSERT_TRUE(StepUntil([&] { return ad->countdownDone(); }, 60 * 5));
    engine.Step(kStep);
    EXPECT_TRUE(close.activeInHierarchy());
    EXPECT_TRUE(ShowsText("You can close the ad"));
    player->Click(close);
    app::PlayOut(engine, *player);
    EXPECT_EQ(topAd(), nullptr);
}

TEST_F(HouseAdLook, ARewardedAdHidesTheEndScreenBeforeAndAfterItsReward) {
    WaitForNetworks();
    AskForTheBonus();
    EXPECT_TRUE(topAd()->closeButton()->gameObject().activeInHierarchy())
        << "a rewarded ad may be left at any time";
    // Both passes look at the same ad, first while it counts down and then once the reward is
    // earned, so the cover must hold across that change.
    for (bool earned : {false, true}) {
        if (earned) {
            ASSERT_TRUE(StepUntil([&] { return topAd()->rewardEarned(); }, 60 * 6));
        }
        engine.Step(kStep);
        SCOPED_TRACE(earned ? "reward earned" : "counting down");
        const std::set<std::string> ad = AdObjectNames();
        eng::DrawList list = engine.BuildDrawList();
        // Starts one past the last index, meaning "not found", so a list without the ad fails the
        // assertion below instead of indexing past the end.
        size_t shade = list.items.size();
        for (size_t k = 0; k < list.items.size(); ++k) {
            if (list.items[k].objectName == "HouseAd") {
                shade = k;
                break;
            }
        }
        ASSERT_LT(shade, list.items.size());
        const eng::DrawItem& back = list.items[shade];
        EXPECT_EQ(back.color.a, 1.0f) << "opaque";
        // An item is placed by its centre, so its edges lie half a size away: centre 540 and width
        // 1080 give 0 and 1080, which just pass. A larger shade passes too.
        EXPECT_LE(back.center.x - back.size.x / 2, 0.0f);
        EXPECT_GE(back.center.x + back.size.x / 2, 1080.0f);
        EXPECT_LE(back.center.y - back.size.y / 2, 0.0f);
        EXPECT_GE(back.center.y + back.size.y / 2, 1920.0f);
        // Items before the shade may be anything, since it covers them. Those after it must belong
        // to the ad's own tree.
        for (size_t k = shade + 1; k < list.items.size(); ++k) {
            EXPECT_TRUE(ad.count(list.items[k].objectName))
                << list.items[k].objectName << " of the game drawn over the ad";
        }
    }
}

// The counterpart with the debug flag finds the id by the same lookup, which shows that the text
// can be found when it is drawn.
TEST_F(HouseAdLook, PlayersNeverSeeTheAdUnitId) {
    WaitForNetworks();
    StartRound();
    ASSERT_NE(topAd(), nullptr);
    engine.Step(kStep);
    EXPECT_FALSE(ShowsText(topAd()->setup().unitId));
}

class DebugHouseAdLook : public HouseAdLook {
  protected:
    void SetUp() override {
        // Set before the base SetUp so that the flag is already in place while the fixture
        // prepares the game.
        debug = true;
        HouseAdLook::SetUp();
    }
};

TEST_F(DebugHouseAdLook, WithTheDebugFlagTheAdShowsItsUnitId) {
    WaitForNetworks();
    StartRound();
    ASSERT_NE(topAd(), nullptr);
    engine.Step(kStep);
    EXPECT_TRUE(ShowsText(topAd()->setup().unitId));
}

TEST_F(DebugHouseAdLook, TheDebugPanelIsDrawnOverAnAdAndTheBanner) {
    WaitForNetworks();
    // The banner must exist before the round starts, so that the panel is compared with both kinds
    // of ad at once.
    ASSERT_TRUE(StepUntil([&] { return !house().banners().empty(); }, 60 * 10));
    StartRound();
    ASSERT_NE(topAd(), nullptr);
    engine.Step(kStep);
    // This local set hides the fixture's flag of the same name for the rest of the test.
    std::set<std::string> debug;
    std::vector<eng::Object*> stack{ui().deBugPanel.get()};
    while (!stack.empty()) {
        eng::Object* o = stack.back();
        stack.pop_back();
        debug.insert(o->name());
        for (eng::Object* c : o->children()) stack.push_back(c);
    }
    eng::DrawList list = engine.BuildDrawList();
    // The strictest pair is compared: the last item of the ad and of the banner against the first
    // of the panel. With ad items at 10 and 12, a panel starting at 11 would fail.
    size_t shade = 0, banner = 0, panel = list.items.size();
    for (size_t k = 0; k < list.items.size(); ++k) {
        const std::string& name = list.items[k].objectName;
        if (name == "HouseAd") shade = k;
        if (name == "HouseBanner") banner = k;
        if (name == "DebugPanel" && panel == list.items.size()) panel = k;
    }
    ASSERT_LT(panel, list.items.size()) << "the panel is drawn";
    EXPECT_GT(panel, shade);
    EXPECT_GT(panel, banner);
    // From the panel's first item to the end of the list, only names from its own tree may occur.
    for (size_t k = panel; k < list.items.size(); ++k) {
        EXPECT_TRUE(debug.count(list.items[k].objectName))
            << list.items[k].objectName << " drawn over the debug panel";
    }
}

}  // namespace
