// A game closed mid-round and launched again on the same data: the board's colours, the tray
// (shape, colour, turn, which slots are used) and the parked piece come back as they were.
// A stored round that is missing or does not hold up is refused whole: the board comes back
// as its text says and the pieces are dealt anew.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/Player.h"
#include "app/Scene.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/ShapOfNumber.h"
#include "engine_test_util.h"
#include "game_fixture.h"
#include "piece_keys.h"
#include "platform/Prefs.h"
#include "platform/Widgets.h"
#include "sdl_test_util.h"
#include "state/RoundState.h"
#include "state/SaveManager.h"
#include "ui/GameUI.h"
#include "ui/SettingsUi.h"

namespace {

using namespace pieces;

std::string Hex(eng::Color c) {
    RoundState one;
    one.cells.push_back(c);
    return one.Text().substr(2, 6);  // "1|RRGGBB|..."
}

// Everything of the round that the player sees, piece by piece.
struct Seen {
    std::vector<std::string> cells;  // by column, then row: "" or the unit's colour
    std::array<std::string, 3> tray;
    std::string storage;
    bool operator==(const Seen&) const = default;
};

std::string Describe(const GShap* piece) {
    if (!piece) return "";
    std::string layout;
    for (int j = piece->matrix.rows() - 1; j >= 0; --j) {
        for (int i = 0; i < piece->matrix.cols(); ++i) layout += piece->matrix(i, j) ? '#' : '.';
        layout += '/';
    }
    std::string colours;
    for (const auto& unit : const_cast<GShap*>(piece)->gUnits()) {
        if (unit) colours += Hex(unit->GetBehaviour<eng::Image>()->color) + " ";
    }
    return "key " + std::to_string(piece->catalogueKey) + " " + layout + " " + colours;
}

void PrintTo(const Seen& s, std::ostream* os) {
    for (const auto& c : s.cells) *os << (c.empty() ? "-" : c) << ",";
    for (const auto& t : s.tray) *os << " [" << t << "]";
    *os << " storage [" << s.storage << "]";
}

class Resume : public ::testing::Test {
  protected:
    sdltest::ScratchDir dir;
    std::unique_ptr<eng::Engine> engine;
    app::Player* player = nullptr;

    void TearDown() override { Close(); }

    int launches = 0;

    // Each launch deals from a seed of its own, as the program does.
    void Launch(const std::string& data = "data") {
        engine = std::make_unique<eng::Engine>();
        engine->log().SetEcho(false);
        engine->SeedRandom(static_cast<std::uint64_t>(++launches));
        ASSERT_TRUE(engine->prefs().Open(dir / data));
        enginetest::UseMemoryServices(*engine);
        app::BuildScene(*engine);
        player = &engine->CreateObject("Player").AddBehaviour<app::Player>();
        engine->StepFrames(3);
    }

    // As at quit: the store is written and the process ends.
    void Close() {
        if (!engine) return;
        engine->Quit();
        engine.reset();
    }

    GMatrix& board() { return *GMatrix::matrix(); }
    GShapCreator& tray() { return *board().shapCreator; }
    GShapStorage& storage() { return *board().shapStorage; }
    GameUI& ui() { return *GameManager::GameUi(); }

    // Play pressed; waits until the round is set up (its last line is "Called") and its
    // restore has settled.
    void StartRound() {
        auto* play = ui().startMenuUI->gameObject().FindChild("PlayButton");
        ASSERT_TRUE(enginetest::StepUntil(
            *engine, [&] { return play->GetBehaviour<eng::Button>()->interactable(); }, 120));
        engine->log().Clear();
        player->Click(*play);
        ASSERT_TRUE(enginetest::StepUntil(
            *engine, [&] { return engine->log().Contains("Called"); }, 30));
        engine->StepSeconds(0.2);
    }

    bool Logged(const std::string& start) {
        for (const auto& e : engine->log().entries()) {
            if (e.text.rfind(start, 0) == 0) return true;
        }
        return false;
    }

    // Deals a chosen piece, in a chosen starting orientation, into tray slot k.
    GShap& Deal(int k, int key, int turns) {
        if (GShap* old = tray().slot(k).get()) engine->DestroyImmediate(old->gameObject());
        GShap& piece = tray().CreateShap(*ShapOfNumber::GetShap(key));
        piece.startTurns = turns;
        tray().Put(k, piece);
        return piece;
    }

    Seen Look() {
        Seen seen;
        GBlock& block = *board().blockPrincipal;
        for (int i = 0; i < block.cols(); ++i) {
            for (int j = 0; j < block.rows(); ++j) {
                GUnit* unit = block.GetUnit(i, j);
                seen.cells.push_back(unit ? Hex(unit->GetBehaviour<eng::Image>()->color) : "");
            }
        }
        for (int k = 0; k < 3; ++k)
            seen.tray[static_cast<size_t>(k)] = Describe(tray().slot(k).get());
        seen.storage = Describe(storage().shap.get());
        return seen;
    }

    // Chosen pieces in the tray, the first `drops` of them dropped.
    void DropChosenPieces(int drops) {
        GShap* first[] = {&Deal(0, kT, 2), &Deal(1, kL, 1), &Deal(2, kS, 1)};
        engine->StepFrames(2);
        const eng::Vec2Int at[] = {{0, 0}, {4, 0}, {0, 4}};
        for (int k = 0; k < drops; ++k) {
            player->Drop(*first[k], at[k]);
            app::PlayOut(*engine, *player);
        }
    }

    // A round mid-way: three pieces of the first deal on the board, then of the second deal
    // one dropped and one parked, one left in the tray.
    Seen PlayHalfARound() {
        StartRound();
        DropChosenPieces(3);
        engine->StepFrames(2);  // the second deal has settled
        player->Drop(*tray().shap1, {4, 4});
        app::PlayOut(*engine, *player);
        player->Park(*tray().shap2);
        app::PlayOut(*engine, *player);
        engine->StepSeconds(1.2);  // saved a second after the last move
        return Look();
    }

    // The fallback: the board as its text says, in the one-unit piece's colour, and a new deal.
    void ExpectDealtAnew(const std::string& why) {
        EXPECT_TRUE(Logged(why)) << why;
        EXPECT_TRUE(tray().shap1 && tray().shap2 && tray().shap3) << "a fresh deal";
        EXPECT_FALSE(storage().shap) << "the slot starts empty";
        const std::string text = engine->prefs().GetString("BoardState");
        int units = 0;
        for (const auto& unit : board().blockPrincipal->gUnits()) {
            if (!unit) continue;
            ++units;
            EXPECT_EQ(Hex(unit->GetBehaviour<eng::Image>()->color), Hex(OneUnitColour()));
        }
        EXPECT_EQ(units, std::count(text.begin(), text.end(), '1'));
    }

    eng::Color OneUnitColour() {
        eng::Object& probe = engine->templates().Instantiate(*ShapOfNumber::GetShap(kUnit));
        eng::Color c = probe.GetBehaviour<GShap>()->unitColor;
        engine->DestroyImmediate(probe);
        return c;
    }
};

TEST_F(Resume, ARelaunchMidRoundShowsEverythingAsItWas) {
    Launch();
    Seen before = PlayHalfARound();
    ASSERT_TRUE(before.tray[0].empty() && before.tray[1].empty()) << "two slots used";
    ASSERT_FALSE(before.tray[2].empty()) << "one piece left in the tray";
    ASSERT_FALSE(before.storage.empty()) << "a piece parked";
    std::set<std::string> colours;
    for (const auto& c : before.cells) {
        if (!c.empty()) colours.insert(c);
    }
    ASSERT_GE(colours.size(), 3u) << "units of several colours on the board";
    const std::string stored = engine->prefs().GetString(RoundState::kKey);
    Close();

    Launch();
    StartRound();
    EXPECT_EQ(Look(), before);
    EXPECT_TRUE(engine->log().Contains("Round restored: " + stored)) << "read back from the scene";
    // A second relaunch without a move in between resumes the same round again, also in the
    // long frames of a slow start.
    engine->StepSeconds(1.5);
    Close();
    Launch();
    engine->log().Clear();
    ui().StartGame(true);
    engine->StepFrames(10, 0.1f);
    EXPECT_EQ(Look(), before);
    EXPECT_TRUE(engine->log().Contains("Round restored: " + stored));
}

// A game left right after a deal, before any placement's save is due, comes back with that
// deal, whatever led to it; and what a deal stores always agrees with the stored board.
TEST_F(Resume, LeavingRightAfterADealBringsTheSameRoundBack) {
    struct Case {
        const char* what;
        std::function<Seen()> play;  // plays up to a deal; answers the round the relaunch shows
    };
    const Case cases[] = {
        {"the first deal of a fresh game",
         [&] {
             StartRound();
             EXPECT_FALSE(engine->prefs().HasKey("BoardState")) << "nothing placed, no board text";
             return Look();
         }},
        {"a deal over a stored board without its round text",
         [&] {
             const std::string board = std::string(7, '1') + std::string(57, '0');
             engine->prefs().SetString("BoardState", board);
             engine->prefs().DeleteKey(RoundState::kKey);
             StartRound();
             EXPECT_EQ(engine->prefs().GetString("BoardState"), board);
             return Look();
         }},
        {"a deal after the tray's last piece is parked",
         [&] {
             StartRound();
             DropChosenPieces(2);
             engine->StepSeconds(1.2);  // both drops saved
             player->Park(*tray().shap3);
             app::PlayOut(*engine, *player);
             engine->StepFrames(2);
             return Look();
         }},
        {"a deal that came with a drop, left at once",
         [&] {
             StartRound();
             DropChosenPieces(2);
             player->Drop(*tray().shap3, {0, 4});
             app::PlayOut(*engine, *player);
             engine->StepFrames(2);
             // A move is stored as it is made, with the deal it brings: nothing is lost.
             return Look();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch(c.what);
        const Seen expected = c.play();
        ASSERT_TRUE(std::any_of(expected.tray.begin(), expected.tray.end(),
                                [](const std::string& piece) { return !piece.empty(); }));
        Close();
        Launch(c.what);
        StartRound();
        EXPECT_EQ(Look(), expected);
        EXPECT_FALSE(Logged("RoundState refused")) << "a stored round that disagrees";
        Close();
    }
}

TEST_F(Resume, ARoundTextThatDoesNotHoldUpIsRefusedWhole) {
    Launch();
    PlayHalfARound();
    const std::string good = engine->prefs().GetString(RoundState::kKey);
    const std::string board = engine->prefs().GetString("BoardState");
    const size_t filled = board.find('1');
    const size_t empty = board.find('0');
    ASSERT_NE(filled, std::string::npos);
    ASSERT_NE(empty, std::string::npos);
    std::string why;
    const int kinds = static_cast<int>(ShapOfNumber::instante().listSpritNumber.size());
    const std::optional<RoundState> round = RoundState::Parse(good, board.size(), kinds, why);
    ASSERT_TRUE(round) << why;
    Close();
    // The stored round, damaged one way at a time.
    auto with = [&](auto change) {
        RoundState copy = *round;
        change(copy);
        return copy.Text();
    };
    const RoundState::Piece squareTurned{kSquare2, 3, eng::Color{1, 0, 0, 1}};
    const RoundState::Piece pastTheCatalogue{kinds, 0, eng::Color{1, 1, 1, 1}};
    struct Case {
        std::string text;
        const char* what;
    };
    const Case cases[] = {
        {"2" + good.substr(1), "another version"},
        {good.substr(0, good.size() - 1), "a cut-off text"},
        {good + "|-", "a part too many"},
        {with([&](RoundState& r) {
             r.cells[empty] = eng::Color{1, 1, 1, 1};
         }),
         "a colour on an empty cell"},
        {with([&](RoundState& r) { r.cells[filled].reset(); }), "a filled cell without colour"},
        {with([&](RoundState& r) { r.cells.pop_back(); }), "a cell short"},
        {with([&](RoundState& r) { r.storage = squareTurned; }), "a square turned three times"},
        {with([&](RoundState& r) { r.tray[2] = pastTheCatalogue; }), "a key past the catalogue"},
        {"1|" + std::string(5000, ','), "a huge text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch();
        engine->prefs().SetString(RoundState::kKey, c.text);
        StartRound();
        ExpectDealtAnew("RoundState refused (");
        Close();
    }
    Launch();
    engine->prefs().DeleteKey(RoundState::kKey);
    engine->prefs().SetString("BoardState", board);
    StartRound();
    ExpectDealtAnew("RoundState missing: the pieces are dealt anew");
    Close();
    // Without a board text the round stands on the empty board: units of its own do not fit.
    Launch();
    engine->prefs().DeleteKey("BoardState");
    engine->prefs().SetString(RoundState::kKey, good);
    StartRound();
    ExpectDealtAnew("RoundState refused (its cells differ from the board's)");
}

TEST(RoundText, ReadsBackWhatItWritesAndRefusesEveryFieldOutOfRange) {
    RoundState round;
    round.cells = {std::nullopt, eng::Color::Rgb(255, 99, 99), std::nullopt,
                   eng::Color::Rgb(0, 16, 255)};
    round.tray = {RoundState::Piece{9, 3, eng::Color::Rgb(1, 2, 3)}, std::nullopt,
                  RoundState::Piece{0, 0, eng::Color::Rgb(255, 255, 255)}};
    round.storage = RoundState::Piece{13, 1, eng::Color::Rgb(90, 140, 255)};
    const std::string text = round.Text();
    EXPECT_EQ(text, "1|-,ff6363,-,0010ff|9:3:010203|-|0:0:ffffff|13:1:5a8cff");
    std::string why;
    auto back = RoundState::Parse(text, 4, 14, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, round);
    EXPECT_TRUE(back->Matches("0101"));
    EXPECT_FALSE(back->Matches("0100"));
    EXPECT_FALSE(back->Matches("01010"));
    EXPECT_FALSE(back->Matches("0111"));

    const char* bad[] = {
        "",
        "1|-,ff6363,-,0010ff|9:3:010203|-|0:0:ffffff",      // a part short
        "1|-,ff6363,-|9:3:010203|-|0:0:ffffff|-",           // a cell short
        "1|-,ff6363,-,0010ff,-|9:3:010203|-|0:0:ffffff|-",  // a cell too many
        "1|-,ff6363,-,0010fg|9:3:010203|-|0:0:ffffff|-",    // not hex
        "1|-,ff6363,-,10ff|9:3:010203|-|0:0:ffffff|-",      // a short colour
        "1|x,ff6363,-,0010ff|9:3:010203|-|0:0:ffffff|-",    // neither - nor a colour
        "1|-,ff6363,-,0010ff|14:0:010203|-|0:0:ffffff|-",   // key past the catalogue
        "1|-,ff6363,-,0010ff|-1:0:010203|-|0:0:ffffff|-",   // a negative key
        "1|-,ff6363,-,0010ff|9:4:010203|-|0:0:ffffff|-",    // four turns
        "1|-,ff6363,-,0010ff|9:10:010203|-|0:0:ffffff|-",   // ten turns
        "1|-,ff6363,-,0010ff|9:3|-|0:0:ffffff|-",           // a field short
        "1|-,ff6363,-,0010ff|9:3:010203:1|-|0:0:ffffff|-",  // a field too many
        "1|-,ff6363,-,0010ff|9:3:010203|-|0:0:ffffff|x",    // storage not a piece
        "1|-,ff6363,-,0010ff|00000000009:3:010203|-|-|-",   // a key of many digits
        "9|-,ff6363,-,0010ff|9:3:010203|-|0:0:ffffff|-",    // another version
    };
    for (const char* text : bad) {
        why.clear();
        EXPECT_FALSE(RoundState::Parse(text, 4, 14, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

using RoundSave = GameFixture;

TEST_F(RoundSave, GoingHomeRightAfterADropKeepsTheBoard) {
    StartRound();
    GShap* piece = PutInTray(0, kBar3);
    engine.StepFrames(2);
    player->Drop(*piece, {2, 2});
    app::PlayOut(engine, *player);
    ASSERT_EQ(OccupiedCells(), 3);
    player->Click(*ui().inGamePanel()->FindChild("SettingsButton"));
    app::PlayOut(engine, *player);
    player->Click(*ui().settingsUi->homeButton);
    app::PlayOut(engine, *player);
    ASSERT_TRUE(ui().startMenuUI->gameObject().activeSelf()) << "back on the start screen";
    engine.StepSeconds(1.5);  // past the drop's own save
    const std::string stored = engine.prefs().GetString("BoardState");
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '1'), 3) << stored;
    EXPECT_TRUE(engine.prefs().HasKey(RoundState::kKey)) << "the round goes on next time";
}

TEST_F(RoundSave, AFinishedRoundLeavesOnlyItsBoardBehind) {
    StartRound();
    GShap* unit = PutInTray(0, kUnit);
    PutInTray(1, kUnit);
    PutInTray(2, kUnit);
    engine.StepFrames(2);
    player->Drop(*unit, {0, 0});
    app::PlayOut(engine, *player);
    engine.StepSeconds(1.1);
    ASSERT_TRUE(engine.prefs().HasKey(RoundState::kKey));
    // The board fills up with holes no square fits (its units do not matter here).
    const auto rows = Checkerboard();
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            if (rows[static_cast<size_t>(7 - j)][static_cast<size_t>(i)] == '#')
                board().blockPrincipal->matrix(i, j) = 1;
        }
    }
    DealSquares();
    board().FetchIfCanPlaceInBlocks();
    ASSERT_TRUE(StepUntil([&] { return ui().endPanel()->activeSelf(); }, 600));
    engine.StepSeconds(1.1);
    EXPECT_FALSE(engine.prefs().HasKey(RoundState::kKey));
    EXPECT_TRUE(engine.prefs().HasKey("BoardState"));
}

}  // namespace
