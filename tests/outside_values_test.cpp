// Values that come from outside the program (the leaderboard's answers, the stored
// preferences) are checked where they enter, and the counters saturate instead of wrapping.
// Run under UndefinedBehaviorSanitizer, an overflow anywhere on these paths fails the test.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "hud_fixture.h"
#include "online_fixture.h"
#include "state/AESEncryptor.h"

namespace {

struct FetchCase {
    const char* name;
    double stored;  // the leaderboard's score for the player
    int fetched;    // ScoreFromBE
    bool online;
    std::string logged;  // empty: nothing logged
};

void PrintTo(const FetchCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchedScore : public OnlineFixture, public ::testing::WithParamInterface<FetchCase> {};

// The level of any fetched score is computed without overflow: the round starts on a level
// whose points reach the all-time score, with the missing points left.
TEST_P(FetchedScore, IsKeptInsideTheGamesRange) {
    const FetchCase& c = GetParam();
    Launch("", [&](eng::services::LocalServices& s) {
        s.PutScore("production", "scores", kMe, c.stored);
    });
    EXPECT_EQ(game().ScoreFromBE, c.fetched);
    EXPECT_EQ(GameManager::bEndConnection, c.online);
    if (!c.logged.empty()) {
        EXPECT_TRUE(engine.log().Contains(c.logged)) << c.logged;
    }
    if (!c.online) connectionPanel().SetActive(false);  // the player closes the notice
    StartRound();
    ASSERT_TRUE(GameManager::GameStart());
    const InGame& hud = *ui().inGameUI;
    const int level = GameManager::Level();
    std::int64_t reach = 0;  // the points of levels 1 to `level`
    for (int k = 1; k <= level; ++k) reach += hud.LevelSize(k);
    EXPECT_GE(reach, std::int64_t{GameManager::allTimeScore()});
    EXPECT_LT(reach - hud.LevelSize(level), std::max(1, GameManager::allTimeScore()));
    EXPECT_EQ(hud._toNextLevel(), reach - GameManager::allTimeScore());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fetches, FetchedScore,
    testing::Values(FetchCase{"LargestInt", 2147483647.0, INT_MAX, true, ""},
                    FetchCase{"PastInt", 1e12, INT_MAX, true,
                              "Fetched score 1e+12 is past the largest score; 2147483647 is used"},
                    FetchCase{"Negative", -40, 0, true, "Fetched score -40 is negative; 0 is used"},
                    FetchCase{"NaN", kNaN, 0, false,
                              "Fetched score nan is not a number; playing offline"},
                    FetchCase{"Infinity", kInfinity, 0, false,
                              "Fetched score inf is not a number; playing offline"}),
    [](const testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

class StoredValues : public HudFixture {
  protected:
    void SetUp() override {}  // each test stores its values, then builds the scene
    int Warnings(const std::string& part) {
        int n = 0;
        for (const auto& e : engine.log().entries()) {
            n += e.level == eng::LogLevel::Warning && e.text.find(part) != std::string::npos;
        }
        return n;
    }
};

// A stored value outside its key's range is logged and read as the key's default.
TEST_F(StoredValues, OutsideTheirRangeReadAsTheDefault) {
    eng::Prefs& prefs = engine.prefs();
    prefs.SetInt("bestScore", -5);
    prefs.SetInt("rotationsLeft", -1);
    prefs.SetInt("keys", -3);
    prefs.SetInt("vibration", 7);
    prefs.SetInt("firstSet", 0);
    prefs.SetFloat("maxGauge", -1500);
    prefs.SetFloat("fillGauge", std::numeric_limits<float>::quiet_NaN());
    Build();
    EXPECT_EQ(GameManager::BestScore(), 0);
    EXPECT_EQ(GameManager::RotationsLeft(), 4);
    EXPECT_EQ(menu().keys(), 0);
    EXPECT_EQ(hud().maxGauge, hud().lvlThresholds[0]);
    for (const char* key :
         {"bestScore", "rotationsLeft", "keys", "vibration", "maxGauge", "fillGauge"}) {
        EXPECT_EQ(Warnings(std::string("the stored \"") + key + "\""), 1) << key;
    }
    EXPECT_EQ(prefs.GetInt("bestScore", -1), 0) << "the default is what is stored next";
}

using LargestScore = GameFixture;

// The largest score stays there through a drop and its combo bonus: it neither wraps nor is
// stored wrapped.
TEST_F(LargestScore, SaturatesThroughADrop) {
    engine.prefs().SetString("Score", AESEncryptor::EncryptInt(INT_MAX));
    StartRound();
    ASSERT_EQ(GameManager::Score(), INT_MAX);
    GShap* piece = PutInTray(0, 5);  // a 2 x 2 square on the empty board
    engine.StepFrames(2);
    board().PlaceInBlock(*piece, 3, 3, false);  // the new-best panel lies over the board
    engine.StepFrames(2);
    ASSERT_EQ(OccupiedCells(), 4);
    EXPECT_EQ(GameManager::Score(), INT_MAX);
    EXPECT_EQ(AESEncryptor::DecryptInt(engine.prefs().GetString("Score")), INT_MAX);
}

// The most keys stay there when a chest pays more.
TEST_F(StoredValues, TheMostKeysSaturate) {
    engine.prefs().SetInt("keys", INT_MAX);
    Build();
    StartRound();
    GameManager::set_Score(hud().LevelSize(1) / 2);  // past the first chest
    CatchUp();
    ASSERT_TRUE(engine.prefs().GetInt("boxIsOpen0") == 1) << "the first chest did not open";
    EXPECT_EQ(menu().keys(), INT_MAX);
    EXPECT_EQ(engine.prefs().GetInt("keys"), INT_MAX);
}

// A stored score the game cannot use starts the round from 0, and its text is kept aside
// before the next score replaces it.
TEST_F(StoredValues, AScoreThatCannotBeUsedIsKeptAside) {
    const std::string unreadable = "bm90IGEgc2NvcmU=";
    const std::string negative = AESEncryptor::EncryptInt(INT_MIN);
    engine.prefs().SetString("Score", unreadable);
    Build();
    StartRound();
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_EQ(engine.prefs().GetString("ScoreUnreadable"), unreadable);
    EXPECT_EQ(AESEncryptor::DecryptInt(engine.prefs().GetString("Score")), 0);
    EXPECT_EQ(Warnings("kept as \"ScoreUnreadable\""), 1);

    // Another one, at the next round: kept beside the first, which stays.
    engine.prefs().SetString("Score", negative);
    game().ReStartLoop();
    StartRound();
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_EQ(engine.prefs().GetString("ScoreUnreadable"), unreadable);
    EXPECT_EQ(engine.prefs().GetString("ScoreUnreadable2"), negative);
    EXPECT_EQ(Warnings("it holds a negative score"), 1);
}

// A score stored as a number (not the text the game writes) is no longer dropped silently:
// kept aside in its stored form, and said.
TEST_F(StoredValues, AScoreOfAnotherTypeIsKeptAsideAndSaid) {
    engine.prefs().SetInt("Score", 297);
    Build();
    StartRound();
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_EQ(engine.prefs().GetString("ScoreUnreadable"), R"("Score": {"int": 297})");
    EXPECT_EQ(AESEncryptor::DecryptInt(engine.prefs().GetString("Score")), 0);
    EXPECT_EQ(Warnings("it is not a text"), 1);
    EXPECT_EQ(Warnings("kept as \"ScoreUnreadable\""), 1);
}

}  // namespace
