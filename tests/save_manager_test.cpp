// The board save: the text's layout, the restore through one-unit pieces, and the texts that
// are not restored.
#include <string>
#include <vector>

#include "board/GBlock.h"
#include "hud_fixture.h"
#include "state/SaveManager.h"

namespace {

struct Cell {
    int i, j;
};

class SaveManagerTest : public HudFixture {
  protected:
    void SetUp() override {}  // the scene is built once the stored board is in place

    int n() { return GMatrix::matrix()->mColumn; }
    GBlock& principal() { return *GMatrix::matrix()->blockPrincipal; }
    eng::Object& pieceContainer() { return *GMatrix::matrix()->gameObject().child(0)->child(2); }

    // A round started over the given stored board, its restore finished.
    void RoundWithStoredBoard(const std::string* text) {
        if (text) engine.prefs().SetString("BoardState", *text);
        Build();
        StartRound();
        engine.StepFrames(3);
    }

    // The stored board read again: by a first round, or by the running one's load.
    void LoadStoredBoard(const std::string& text) {
        engine.prefs().SetString("BoardState", text);
        if (!GameManager::HasInstance()) {
            Build();
            StartRound();
        } else {
            SaveManager::instance->LoadSave();
        }
        engine.StepFrames(3);
    }

    std::vector<Cell> FilledCells() {
        std::vector<Cell> out;
        for (int i = 0; i < n(); ++i) {
            for (int j = 0; j < n(); ++j) {
                if (principal().matrix(i, j) != 0) out.push_back({i, j});
            }
        }
        return out;
    }

    static std::string Text(int side, const std::vector<Cell>& cells, char fill = '1') {
        std::string text(static_cast<size_t>(side * side), '0');
        for (const Cell& c : cells) text[static_cast<size_t>(c.i * side + c.j)] = fill;
        return text;
    }
};

constexpr int kSide = 8;  // the scene's board

TEST_F(SaveManagerTest, RestoresColumnByColumnAndSavesTheSameText) {
    // No full line, and a pattern that reads differently row by row.
    const std::vector<Cell> cells = {{0, 3}, {1, 0}, {2, 5}, {7, 7}, {7, 6}};
    const std::string text = Text(kSide, cells);
    RoundWithStoredBoard(&text);
    ASSERT_EQ(n(), kSide);
    EXPECT_TRUE(engine.log().Contains("loadCalled"));
    EXPECT_TRUE(engine.log().Contains("FromLoad: " + text));
    const std::vector<Cell> filled = FilledCells();
    ASSERT_EQ(filled.size(), cells.size());
    for (const Cell& c : cells) {
        EXPECT_EQ(principal().matrix(c.i, c.j), 1) << c.i << "," << c.j;
        EXPECT_NE(principal().GetUnit(c.i, c.j), nullptr) << c.i << "," << c.j;
    }
    EXPECT_EQ(pieceContainer().childCount(), 0);  // every restore piece is gone
    eng::DisplayGroup* hidden = pieceContainer().GetBehaviour<eng::DisplayGroup>();
    ASSERT_NE(hidden, nullptr) << "restore pieces pass through an unseen container";
    EXPECT_EQ(hidden->alpha, 0);
    EXPECT_EQ(GameManager::Score(), 0);  // a restore scores nothing

    SaveManager::instance->MakeSave();
    EXPECT_EQ(SaveManager::instance->saveString, text);
    EXPECT_EQ(engine.prefs().GetString("BoardState"), text);
    EXPECT_TRUE(engine.log().Contains("FromSave: " + text));
}

TEST_F(SaveManagerTest, EmptyBoardAndAFullFirstColumnSave) {
    RoundWithStoredBoard(nullptr);
    ASSERT_EQ(n(), kSide);
    SaveManager::instance->MakeSave();
    EXPECT_EQ(engine.prefs().GetString("BoardState"), std::string(kSide * kSide, '0'));

    for (int j = 0; j < kSide; ++j) principal().matrix(0, j) = 1;
    SaveManager::instance->MakeSave();
    EXPECT_EQ(engine.prefs().GetString("BoardState"),
              std::string(kSide, '1') + std::string(kSide * kSide - kSide, '0'));
    for (int j = 0; j < kSide; ++j) principal().matrix(0, j) = 0;
}

// MakeSave writes only 0 and 1: a text of the right length with anything else in it is
// damaged, and is ignored (and said) as a text of the wrong length is.
TEST_F(SaveManagerTest, ATextWithOtherCharactersIsIgnoredAndSaid) {
    std::string mixed = Text(kSide, {{3, 3}});
    mixed[static_cast<size_t>(1 * kSide + 1)] = '2';
    mixed[static_cast<size_t>(4 * kSide + 6)] = 'x';
    struct Case {
        std::string text;
        size_t firstBad;
    };
    for (const Case& c : {Case{mixed, 1 * kSide + 1}, Case{std::string(kSide * kSide, 'a'), 0},
                          Case{std::string(kSide * kSide - 1, '1') + " ", kSide * kSide - 1}}) {
        engine.log().Clear();
        LoadStoredBoard(c.text);
        EXPECT_TRUE(engine.log().Contains("BoardState ignored: character " +
                                          std::to_string(c.firstBad) + " is neither 0 nor 1"))
            << c.text;
        EXPECT_TRUE(FilledCells().empty()) << c.text;
        EXPECT_EQ(pieceContainer().childCount(), 0) << c.text;
    }
}

TEST_F(SaveManagerTest, ATextForAnotherBoardSizeIsIgnored) {
    for (int length : {kSide * kSide - 1, kSide * kSide + kSide, 9}) {
        engine.log().Clear();
        const std::string text(static_cast<size_t>(length), '1');
        LoadStoredBoard(text);
        EXPECT_TRUE(engine.log().Contains("FromLoad: " + text)) << length;
        EXPECT_TRUE(engine.log().Contains("BoardState ignored: " + std::to_string(length) +
                                          " characters for a board of " +
                                          std::to_string(kSide * kSide) + " cells"))
            << length;
        EXPECT_TRUE(FilledCells().empty()) << length;
        EXPECT_EQ(pieceContainer().childCount(), 0) << length;
    }
}

TEST_F(SaveManagerTest, NoStoredBoardStartsEmpty) {
    RoundWithStoredBoard(nullptr);
    EXPECT_TRUE(engine.log().Contains("loadCalled"));
    for (const auto& e : engine.log().entries()) EXPECT_NE(e.text.rfind("FromLoad: ", 0), 0u);
    EXPECT_TRUE(FilledCells().empty());
}

TEST_F(SaveManagerTest, TheFirstInstanceStaysRegistered) {
    Build();
    SaveManager* first = SaveManager::instance.get();
    ASSERT_NE(first, nullptr);
    engine.CreateObject("AnotherSave").AddBehaviour<SaveManager>();
    EXPECT_EQ(SaveManager::instance.get(), first);
}

}  // namespace
