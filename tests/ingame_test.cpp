// The HUD: combo bonus, climbing counter, chests and keys over a gauge, level-ups, the level
// table's bounds, and the end screen's next-reward gauge.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "board/GShap.h"
#include "hud_fixture.h"
#include "platform/Analytics.h"
#include "ui/Box.h"
#include "ui/EndGame.h"

namespace {

// Plain fixture for the tests without parameters. gtest makes a new fixture object for each test,
// so stored preferences start empty and a scene is built in SetUp before the body runs.
class InGameTest : public HudFixture {};

// ---- combo bonus ----

struct ComboCase {
    // Whole tens of the gain make the combo number, which multiplies the gain. 29 points give
    // combo 2 and 58 on the label, of which 29 are extra; 45 give combo 4 and 180, of which 135
    // are extra.
    int points;             // gained in one frame
    const char* plus;       // the "+" label, or "" for none
    const char* comboText;  // the "Combo" label, or "" for none
    int extraPoints;
    // Two less than the combo number from combo 3 on: 30 points give 1, 45 give 2.
    int extraRotations;  // and as many coins
};

// gtest finds this by argument-dependent lookup and prints the points for a failing row in place
// of the struct's raw bytes.
void PrintTo(const ComboCase& c, std::ostream* os) {
    *os << c.points << " points";
}

class InGameCombo : public HudFixture, public ::testing::WithParamInterface<ComboCase> {};

// Follows one gain through the HUD: the score is raised between two frames, and a single step must
// then add the bonus, the rotations, the coins, the sound and the labels together.
TEST_P(InGameCombo, FollowsTheBonusTable) {
    const ComboCase& c = GetParam();
    StartRound();
    // Without this flag the HUD gives no bonus at all, as PointsBeforeTheFirstPlacementGiveNoBonus
    // shows.
    GameManager::firstPiecePlaced = true;
    // The "+" label is expected to appear at this drag position, so it must be set before the step
    // that makes the label.
    GShap::gShapOnDragPosition = {300, 700, 0};
    const int score = GameManager::Score();
    const int rotations = GameManager::RotationsLeft();
    // Sounds are compared as a difference, because the recorder may already hold plays from the
    // set-up.
    const int plays = LineWinPlays();

    // The gain must arrive in one piece. Spread over several frames, 30 points could count as
    // three gains of 10 and earn no combo.
    GameManager::set_Score(score + c.points);
    engine.Step(kStep);

    EXPECT_EQ(GameManager::Score(), score + c.points + c.extraPoints);
    // The gathered combo points are used up within the frame; anything left here would be counted
    // again with the next gain.
    EXPECT_EQ(GameManager::ScoreCombo(), 0);
    EXPECT_EQ(GameManager::RotationsLeft(), rotations + c.extraRotations);
    EXPECT_EQ(HudChildren("coin"), c.extraRotations);
    EXPECT_EQ(LineWinPlays() - plays, std::string(c.plus).empty() ? 0 : 1);
    // Fetched as a pointer because rows under 10 points expect no label; the check below compares
    // presence with the table before the label is read.
    eng::Object* plus = LastHudChild("scoreCombo");
    EXPECT_EQ(plus != nullptr, !std::string(c.plus).empty());
    if (plus) {
        EXPECT_EQ(plus->GetBehaviourInChildren<eng::Label>()->text, c.plus);
        EXPECT_NEAR(plus->position().x, 300, 1e-3);
        EXPECT_NEAR(plus->position().y, 700, 1e-3);
    }
    eng::Object* combo = LastHudChild("combo");
    EXPECT_EQ(combo != nullptr, !std::string(c.comboText).empty());
    if (combo) {
        EXPECT_EQ(combo->GetBehaviourInChildren<eng::Label>()->text, c.comboText);
        EXPECT_EQ(combo->localPosition(), eng::Vec3(0, 500, 0));
    }
    // The floating labels go after 1.5 seconds, the coins before their 0.5-second flight ends.
    engine.StepFrames(30);
    // With the step above this is about 31 frames, just over half a second.
    EXPECT_EQ(HudChildren("coin"), 0);
    // Now about 93 frames have passed, 1.55 seconds, so the 1.5-second labels must be gone.
    engine.StepFrames(62);
    EXPECT_EQ(HudChildren("scoreCombo"), 0);
    EXPECT_EQ(HudChildren("combo"), 0);
}

// The rows sit on both sides of each change: 9 and 10 for the first label, 19 and 20 for the first
// combo, 29 and 30 for the first extra rotation.
INSTANTIATE_TEST_SUITE_P(Table, InGameCombo,
                         ::testing::Values(ComboCase{0, "", "", 0, 0}, ComboCase{9, "", "", 0, 0},
                                           ComboCase{10, "+10", "", 0, 0},
                                           ComboCase{19, "+19", "", 0, 0},
                                           ComboCase{20, "+40", "Combo 2", 20, 0},
                                           ComboCase{29, "+58", "Combo 2", 29, 0},
                                           ComboCase{30, "+90", "Combo 3", 60, 1},
                                           ComboCase{45, "+180", "Combo 4", 135, 2}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // and they must differ, so two rows may not share the same points.
                             return "Points" + std::to_string(info.param.points);
                         });

TEST_F(InGameTest, PointsBeforeTheFirstPlacementGiveNoBonus) {
    StartRound();
    GameManager::firstPiecePlaced = false;
    const int score = GameManager::Score();
    const int plays = LineWinPlays();
    // 500 points would be far into the combo range, so an unchanged total can only come from the
    // missing first placement.
    GameManager::set_Score(score + 500);
    engine.Step(kStep);
    EXPECT_EQ(GameManager::Score(), score + 500);
    EXPECT_EQ(GameManager::ScoreCombo(), 0);
    EXPECT_EQ(LineWinPlays(), plays);
    EXPECT_EQ(HudChildren("scoreCombo"), 0);
}

// ---- start-up and chests ----

TEST_F(InGameTest, FirstRunLaysThreeClosedChestsInTheirNinths) {
    // Each chest must lie in the middle ninth of its third of the gauge. For a width of 900 that
    // is 100 to 200, 400 to 500 and 700 to 800, so chests can't touch each other or the gauge's
    // ends.
    StartRound();
    InGame& h = hud();
    const float w = GaugeWidth();
    ASSERT_EQ(h.chestList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Box& box = *h.chestList[static_cast<size_t>(i)];
        const float x = box.gameObject().localPosition().x;
        // The exact place inside the range isn't fixed, so the test checks the bounds, with a
        // small allowance for float rounding.
        EXPECT_GE(x, w * (3 * i + 1) / 9 - 1e-3f) << i;
        EXPECT_LE(x, w * (3 * i + 2) / 9 + 1e-3f) << i;
        EXPECT_EQ(box.isOpen, 0);
        // The fallback of -1 lies outside the valid range, so a position that was never stored
        // fails here.
        EXPECT_FLOAT_EQ(engine.prefs().GetFloat("boxPosition" + std::to_string(i), -1), x);
        EXPECT_EQ(engine.prefs().GetInt("boxIsOpen" + std::to_string(i), -1), 0);
        EXPECT_EQ(box.gameObject().GetBehaviour<eng::DisplayGroup>()->alpha, 0);
    }
    // Read with fallback 1, so a missing key fails too. A stored 0 makes the next start restore
    // the chests instead of laying new ones.
    EXPECT_EQ(engine.prefs().GetInt("firstSet", 1), 0);
    EXPECT_EQ(h.nextBoxIndex, 0);
    EXPECT_EQ(h._bonusKeys, 10);
    EXPECT_FLOAT_EQ(h.gaugeFillAmount(), 0);
}

struct RestartCase {
    int open[3];
    // Index of the first closed chest, or -1 when all three are open.
    int nextIndex;
    // Keys the next payment is worth: 10 while a closed chest remains, 20 when only the level end
    // is left.
    int bonusKeys;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << "open " << c.open[0] << c.open[1] << c.open[2];
}

// Built after the stored chests are in place.
class InGameRestart : public HudFixture, public ::testing::WithParamInterface<RestartCase> {
  protected:
    // Left empty on purpose: the inherited SetUp would build the scene before the test has stored
    // its chests. A test on this fixture must call Build itself.
    void SetUp() override {}
};

TEST_P(InGameRestart, RestoresStoredChests) {
    const RestartCase& c = GetParam();
    // Marks the first run as done. The stored positions count only with this set beforehand.
    engine.prefs().SetInt("firstSet", 0);
    for (int i = 0; i < 3; ++i) {
        engine.prefs().SetFloat("boxPosition" + std::to_string(i), 100.0f * (i + 1));
        engine.prefs().SetInt("boxIsOpen" + std::to_string(i), c.open[i]);
    }
    Build();
    StartRound();
    InGame& h = hud();
    ASSERT_EQ(h.chestList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Box& box = *h.chestList[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(box.gameObject().localPosition().x, 100.0f * (i + 1));
        EXPECT_EQ(box.isOpen, c.open[i]);
        // The animator's flag has to agree with the restored state, or an open chest would be
        // drawn closed.
        EXPECT_EQ(box.gameObject().GetBehaviour<eng::Animator>()->GetBool("isOpenBool"),
                  c.open[i] == 1);
    }
    EXPECT_EQ(h.nextBoxIndex, c.nextIndex);
    EXPECT_EQ(h._bonusKeys, c.bonusKeys);
    // Counts the chest objects under the gauge, not the list, so leftovers from a second laying
    // would show up.
    EXPECT_EQ(ChestsOnGauge(), 3);
}

INSTANTIATE_TEST_SUITE_P(Stored, InGameRestart,
                         ::testing::Values(RestartCase{{1, 0, 0}, 1, 10},
                                           RestartCase{{1, 1, 1}, -1, 20},
                                           RestartCase{{0, 0, 0}, 0, 10}),
                         [](const auto& info) {
                             const int* o = info.param.open;
                             return "Open" + std::to_string(o[0]) + std::to_string(o[1]) +
                                    std::to_string(o[2]);
                         });

// ---- gauge, keys and levels ----

TEST_F(InGameTest, AWholeGaugePaysEachChestThenTheLevelEnd) {
    // Lets the displayed score climb through a whole level and records each payment on the way,
    // then checks the state after the level-up.
    StartRound();
    InGame& h = hud();
    ASSERT_EQ(h.chestList.size(), 3u);
    const float w = GaugeWidth();
    std::vector<float> chestAt;
    // Taken as fractions of the width, to compare with the gauge value, and before the climb,
    // because the level-up replaces the chests in the list.
    for (auto& box : h.chestList) chestAt.push_back(box->gameObject().localPosition().x / w);
    const int keys = menu().keys();
    const int level = GameManager::Level();
    const int size = h.LevelSize(level);
    GameManager::firstPiecePlaced = false;  // no combo bonus on these points
    GameManager::set_Score(GameManager::Score() + size);

    // Every change of the keys, with the gauge value of that frame.
    struct Pay {
        // The change in this frame, not the total.
        int keys;
        float gauge;
        int level;
    };
    std::vector<Pay> pays;
    int lastKeys = keys;
    // The bound allows for a counter that climbs by a single point per frame, with ten frames to
    // spare; the loop ends earlier once the level changes.
    for (int frame = 0; frame < size + 10 && GameManager::Level() == level; ++frame) {
        // Read before the step because the level-up frame sets the gauge back to 0. The larger of
        // the two readings is the value at which the keys were paid.
        const float before = h.gaugeFillAmount();
        engine.Step(kStep);
        if (menu().keys() != lastKeys) {
            pays.push_back({menu().keys() - lastKeys, std::max(before, h.gaugeFillAmount()),
                            GameManager::Level()});
            lastKeys = menu().keys();
        }
    }
    // Three chests and the level end. The assertion is fatal because the checks below index this
    // vector.
    ASSERT_EQ(pays.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pays[static_cast<size_t>(i)].keys, 10) << i;
        EXPECT_GE(pays[static_cast<size_t>(i)].gauge, chestAt[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(pays[static_cast<size_t>(i)].level, level) << i;
    }
    EXPECT_EQ(pays[3].keys, 20);
    EXPECT_EQ(pays[3].level, level + 1);
    // Three times 10 plus 20. The total must agree in the menu, the store and the HUD's label.
    EXPECT_EQ(menu().keys(), keys + 50);
    EXPECT_EQ(engine.prefs().GetInt("keys", -1), keys + 50);
    EXPECT_EQ(h.inGameKeys->text, std::to_string(keys + 50));

    // The level-up: congratulations, analytics, the next gauge with three new closed chests.
    EXPECT_TRUE(ui().congratsPanel()->activeSelf());
    // A cast to a reference throws if the engine holds another analytics type, so the test fails
    // rather than counting nothing.
    auto& analytics = dynamic_cast<eng::RecordingAnalytics&>(engine.analytics());
    int achieved = 0;  // the first online fetch may send its own, for level 1
    for (const auto& e : analytics.events) {
        if (e.name != "af_level_achieved" || e.values.at("af_level") == "1") continue;
        ++achieved;
        EXPECT_EQ(e.values.at("af_level"), std::to_string(level + 1));
        EXPECT_EQ(e.values.at("af_score"), std::to_string(GameManager::Score()));
    }
    EXPECT_EQ(achieved, 1);
    EXPECT_EQ(analytics.Count("af_level_" + std::to_string(level + 1)), 1);
    // The table counts from 0, so the old level number is the index of the new level's size: after
    // level 1, entry 1, which is 5000.
    EXPECT_FLOAT_EQ(h.maxGauge, h.lvlThresholds[static_cast<size_t>(level)]);
    EXPECT_FLOAT_EQ(engine.prefs().GetFloat("maxGauge", -1), h.maxGauge);
    EXPECT_EQ(h.level->text, std::to_string(level + 1));
    ASSERT_EQ(h.chestList.size(), 3u);
    for (auto& box : h.chestList) EXPECT_EQ(box->isOpen, 0);
    EXPECT_EQ(ChestsOnGauge(), 3);
    EXPECT_EQ(h.nextBoxIndex, 0);
    EXPECT_FLOAT_EQ(h.gaugeFillAmount(), 0);
    // The points left are refreshed by the HUD's frame, so one more step is needed before they
    // match the new level.
    engine.Step(kStep);
    EXPECT_EQ(h._toNextLevel(), h.LevelSize(level + 1));
}

// Here the displayed score skips the climb. The frame that finds the gauge full pays the 10 keys
// of the next chest and moves the level on, without the other chests or the level-end payment.
TEST_F(InGameTest, AJumpToAFullGaugePaysOnlyTheNextChest) {
    StartRound();
    InGame& h = hud();
    const int keys = menu().keys();
    GameManager::firstPiecePlaced = false;
    // 2000 points against a level size of 1500, so the gauge has to stop at 1.
    GameManager::set_Score(GameManager::Score() + h.LevelSize(1) + 500);
    h.set__score(GameManager::Score());  // shown at once, as the check panel does
    h.SetGauges();
    EXPECT_FLOAT_EQ(h.gaugeFillAmount(), 1);
    engine.Step(kStep);
    EXPECT_EQ(GameManager::Level(), 2);
    EXPECT_EQ(menu().keys(), keys + 10);
    // Further frames must not pay for the skipped chests later.
    engine.StepFrames(5);
    EXPECT_EQ(GameManager::Level(), 2);
    EXPECT_EQ(menu().keys(), keys + 10);
}

TEST_F(InGameTest, AFullGaugeAtTheLastLevelKeepsTheLastSize) {
    StartRound();
    InGame& h = hud();
    const int last = static_cast<int>(h.lvlThresholds.size());
    GameManager::set_Level(last);
    // GetSumOfScores(n) is the total at which level n begins, so this total fills the last level
    // of the table exactly.
    GameManager::set_allTimeScore(GameManager::GetSumOfScores(last + 1));
    h.set__score(GameManager::Score());
    h.SetGauges();
    EXPECT_FLOAT_EQ(h.gaugeFillAmount(), 1);
    engine.Step(kStep);
    // Levels go on past the table; only the gauge size stays at the last entry.
    EXPECT_EQ(GameManager::Level(), last + 1);
    EXPECT_FLOAT_EQ(h.maxGauge, h.lvlThresholds.back());
    EXPECT_FLOAT_EQ(engine.prefs().GetFloat("maxGauge", -1), h.lvlThresholds.back());
    engine.Step(kStep);
    EXPECT_EQ(h._toNextLevel(), h.LevelSize(last));

    // Rebuilt from an all-time score beyond the table.
    GameManager::set_Level(last + 3);
    // 1000 points into a level beyond the table, so the sums must also keep adding the last size
    // for the levels in between.
    GameManager::set_allTimeScore(GameManager::GetSumOfScores(last + 3) + 1000);
    h.SetGauges();
    EXPECT_FLOAT_EQ(h._fillGauge, 1000);
    EXPECT_FLOAT_EQ(h.gaugeFillAmount(), 1000 / h.lvlThresholds.back());
    EXPECT_EQ(h._toNextLevel(), h.LevelSize(last) - 1000);
}

// Levels below 1 take the first entry and levels past the table the last, so no level number can
// index outside it.
TEST_F(InGameTest, LevelSizeHoldsTheLastEntryPastTheTable) {
    const InGame& h = hud();
    const struct {
        int level;
        int size;
    } cases[] = {{-3, 1500},    {0, 1500},     {1, 1500},     {2, 5000},    {3, 20000},
                 {13, 3000000}, {14, 5000000}, {15, 5000000}, {40, 5000000}};
    for (const auto& c : cases) EXPECT_EQ(h.LevelSize(c.level), c.size) << c.level;
}

// A total that exactly fills a level still belongs to it: 1500 gives level 1 with 0 left, while
// 1501 gives level 2 with 5000 - 1 = 4999 left. A negative total stays at level 1 and adds to what
// is left, so -5 leaves 1505.
TEST_F(InGameTest, LevelTableAtItsBoundaries) {
    StartRound();
    const struct {
        int allTime;
        int level;
        int left;
    } cases[] = {
        {-5, 1, 1505},     {0, 1, 1500},           {1500, 1, 0},      {1501, 2, 4999},
        {6500, 2, 0},      {6501, 3, 19999},       {18216500, 14, 0}, {18216501, 15, 4999999},
        {23216500, 15, 0}, {23216501, 16, 4999999}};
    for (const auto& c : cases) {
        GameManager::set_allTimeScore(c.allTime);
        game().CalculateLevel();
        EXPECT_EQ(GameManager::Level(), c.level) << c.allTime;
        EXPECT_EQ(hud()._toNextLevel(), c.left) << c.allTime;
    }
    EXPECT_EQ(GameManager::GetSumOfScores(1), 0);
    EXPECT_EQ(GameManager::GetSumOfScores(2), 1500);
    // 18216500 + 5000000 = 23216500: level 15 is as large as the table's last entry.
    EXPECT_EQ(GameManager::GetSumOfScores(15), 18216500);
    EXPECT_EQ(GameManager::GetSumOfScores(16), 23216500);
}

// Each of the first four rows breaks one condition: the total isn't above 10000, the panel was
// already seen, the game has ended, or the level is too low. The row that shows the panel comes
// last, so it can't affect the others.
TEST_F(InGameTest, TheCheckPanelComesPastTenThousandAtLevelThree) {
    StartRound();
    InGame& h = hud();
    h.set__score(GameManager::Score());
    const struct {
        int level;
        int allTime;
        bool seen;
        bool ended;
        bool shown;
    } cases[] = {{3, 10000, false, false, false},
                 {3, 10001, true, false, false},
                 {3, 10001, false, true, false},
                 {2, 10001, false, false, false},
                 {3, 10001, false, false, true}};
    for (const auto& c : cases) {
        ui().CheckUi(false);
        GameManager::set_Level(c.level);
        GameManager::set_allTimeScore(c.allTime);
        h.checkSeen = c.seen;
        GameManager::gameEnded = c.ended;
        engine.Step(kStep);
        EXPECT_EQ(engine.Find("checkUi") != nullptr, c.shown) << c.level << " " << c.allTime;
    }
}

// ---- end screen ----

struct EndCase {
    // Distances are in gauge units, which the test makes equal to points.
    float before;  // the previous chest lies this far left of the gauge's middle
    float after;   // the next one this far right of it
    float gauge;   // the end gauge's value
    const char* left;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.before << " | " << c.after;
}

class InGameEndGauge : public HudFixture, public ::testing::WithParamInterface<EndCase> {};

// The end gauge shows before / (before + after) rounded to a whole percent, and the label the
// rounded points left. Halves go to the even neighbour: 12.5 % becomes 12 and 13.5 % becomes 14,
// 2.5 points become "2" and 3.5 become "4".
TEST_P(InGameEndGauge, RoundsHalvesToEven) {
    const EndCase& c = GetParam();
    StartRound();
    InGame& h = hud();
    const float w = GaugeWidth();
    // The gauge stands at its middle, between chest 0 (open) and chest 1 (next).
    h.chestList[0]->gameObject().set_localPosition({w / 2 - c.before, 0, 0});
    // The segment runs from the chest before nextBoxIndex to the chest at it, so both places and
    // the index must be set together.
    h.chestList[0]->isOpen = 1;
    h.chestList[1]->gameObject().set_localPosition({w / 2 + c.after, 0, 0});
    h.nextBoxIndex = 1;
    h.maxGauge = w;  // one point per unit of width
    h.set_gaugeFillAmount(0.5f);
    h.SetEndGameGauge();
    EndGame& end = *ui().endGameUI;
    EXPECT_FLOAT_EQ(end.maxEndGauge, c.before + c.after);
    EXPECT_FLOAT_EQ(end.fillEndGauge, c.before);
    EXPECT_FLOAT_EQ(end.endGauge->value(), c.gauge);
    EXPECT_EQ(end.nextReward->text, c.left);
    EXPECT_EQ(end.image->sprite, end.boxSprite);
}

// In the last row the next chest lies 30 left of the middle, so the segment comes out as 25 - 30 =
// -5. The gauge must then read full with nothing left, not show a negative share.
INSTANTIATE_TEST_SUITE_P(Table, InGameEndGauge,
                         ::testing::Values(EndCase{25, 175, 0.12f, "175"},  // 12.5 %
                                           EndCase{27, 173, 0.14f, "173"},  // 13.5 %
                                           EndCase{25, 2.5f, 0.91f, "2"},   // 2.5 left
                                           EndCase{25, 3.5f, 0.88f, "4"},   // 3.5 left
                                           EndCase{25, -30, 1.0f, "0"}),    // past the chest
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A segment without length would divide 0 by 0 and give NaN. Four ways to reach it are tried, and
// each must show a full gauge and "0".
TEST_F(InGameTest, EndGaugeOfASegmentOfNoLengthIsFull) {
    StartRound();
    InGame& h = hud();
    EndGame& end = *ui().endGameUI;
    const float w = GaugeWidth();
    h.maxGauge = w;
    h.set_gaugeFillAmount(0.5f);
    auto expectFull = [&](const char* what) {
        EXPECT_FALSE(std::isnan(end.maxEndGauge)) << what;
        EXPECT_FALSE(std::isnan(end.fillEndGauge)) << what;
        EXPECT_FLOAT_EQ(end.endGauge->value(), 1) << what;
        EXPECT_EQ(end.nextReward->text, "0") << what;
    };
    // Two chests at one place.
    h.chestList[0]->gameObject().set_localPosition({w / 3, 0, 0});
    h.chestList[1]->gameObject().set_localPosition({w / 3, 0, 0});
    h.nextBoxIndex = 1;
    h.SetEndGameGauge();
    expectFull("two chests at one place");
    // The first chest at the gauge start.
    h.chestList[0]->gameObject().set_localPosition({0, 0, 0});
    // With index 0 there is no earlier chest, so the segment starts at the gauge's start.
    h.nextBoxIndex = 0;
    h.SetEndGameGauge();
    expectFull("a chest at the start");
    EXPECT_EQ(end.image->sprite, end.boxSprite);
    // All open, the last chest at the gauge end.
    h.chestList[2]->gameObject().set_localPosition({w, 0, 0});
    // An index of -1 means no chest is left; the segment then runs from the last chest to
    // nextBoxPosition, here the gauge end.
    h.nextBoxIndex = -1;
    h.nextBoxPosition = w;
    h.SetEndGameGauge();
    expectFull("the last chest at the end");
    EXPECT_EQ(end.image->sprite, end.trophySprite);
    // A level of no points.
    h.chestList[2]->gameObject().set_localPosition({w / 2, 0, 0});
    // The segment has width again, but at zero points for the whole gauge it is still worth
    // nothing.
    h.maxGauge = 0;
    h.SetEndGameGauge();
    expectFull("no points");
}

// In points, the last chest stands at 750 and the gauge at 875 of 1000: the segment is 250 long,
// 125 of it filled, 125 left. The trophy replaces the chest picture because the level end is the
// next reward.
TEST_F(InGameTest, EndGaugeAfterTheLastChestRunsToTheGaugeEnd) {
    StartRound();
    InGame& h = hud();
    EndGame& end = *ui().endGameUI;
    const float w = GaugeWidth();
    for (auto& box : h.chestList) box->isOpen = 1;
    h.chestList[2]->gameObject().set_localPosition({w * 0.75f, 0, 0});
    h.nextBoxIndex = -1;
    h.nextBoxPosition = w;
    h.maxGauge = 1000;
    h.set_gaugeFillAmount(0.875f);
    h.SetEndGameGauge();
    EXPECT_FLOAT_EQ(end.maxEndGauge, 250);
    EXPECT_FLOAT_EQ(end.fillEndGauge, 125);
    EXPECT_FLOAT_EQ(end.endGauge->value(), 0.5f);
    EXPECT_EQ(end.nextReward->text, "125");
    EXPECT_EQ(end.image->sprite, end.trophySprite);
}

// The HUD refreshes its counters every frame; the store must not be rewritten for that.
TEST_F(InGameTest, AnIdleRoundLeavesNothingToWrite) {
    StartRound();
    engine.StepFrames(120);  // the score has finished climbing
    // Clears the unsaved mark, so a mark found below must come from the idle frames.
    engine.prefs().Save();
    engine.StepFrames(120);
    EXPECT_FALSE(engine.prefs().unsaved());
}

// The HUD sets the best score every frame and skips the work while nothing changed: a label or
// a stored value changed elsewhere is set right again on the next frame.
TEST_F(InGameTest, TheBestScoreComesBackWhereverItWasChangedElsewhere) {
    StartRound();
    engine.StepFrames(120);  // the score has finished climbing
    const int best = GameManager::BestScore();
    eng::Prefs& prefs = engine.prefs();
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Each change starts from the state the previous one was repaired to. The larger stored value
    // must not be taken for a new best, and with the keys deleted the value can only come back
    // from a copy held outside the store.
    const Change changes[] = {
        {"the label's text", [&] { hud().bestScore->text = "oops"; }},
        {"the stored value", [&] { prefs.SetInt("bestScore", best + 77); }},
        {"the stored key gone", [&] { prefs.DeleteKey("bestScore"); }},
        {"every stored key gone", [&] { prefs.DeleteAll(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        engine.Step(kStep);
        EXPECT_EQ(GameManager::BestScore(), best);
        EXPECT_EQ(hud().bestScore->text, std::to_string(best));
        // The fallback of -1 makes a key that wasn't written back fail.
        EXPECT_EQ(prefs.GetInt("bestScore", -1), best);
    }
}

}  // namespace
