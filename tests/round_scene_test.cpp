// The round as the player plays it and as the rules model computes it: random legal moves made
// through pointer input (as the built-in player makes them) and applied to a model of the
// test's own agree after every move, and what the board draws is the model's after every
// frame. Rotate mode and the last rotation included.
#include <random>

#include "app/ReplayPlayer.h"
#include "board/GUnit.h"
#include "board/RoundKeeper.h"
#include "board/UnitColour.h"
#include "game_fixture.h"
#include "piece_keys.h"
#include "rules/Record.h"

namespace {

using namespace pieces;
using rules::Move;

std::string Describe(const Move& m) {
    rules::Record one;
    one.moves.push_back({0, m});
    const std::string text = one.Text();
    const std::size_t at = text.find("[[");
    return text.substr(at + 4, text.find(']', at) - at - 4);
}

class RoundInTheScene : public GameFixture {
  protected:
    RoundKeeper& keeper() { return board().keeper(); }

    // The board's units are the model's cells: one per filled cell, in its colour, at its
    // cell's centre; nothing else is drawn in the board's unit area.
    void ExpectBoardDrawnAs(const rules::Grid& grid, const std::string& when) {
        GBlock& block = *board().blockPrincipal;
        const eng::Vec2 size = board().sizeCell();
        int filled = 0;
        for (int i = 0; i < grid.width(); ++i) {
            for (int j = 0; j < grid.height(); ++j) {
                GUnit* unit = block.GetUnit(i, j);
                ASSERT_EQ(unit != nullptr, grid.Filled(i, j)) << when << " at " << i << "," << j;
                if (!unit) continue;
                ++filled;
                EXPECT_EQ(UnitColour::RgbOf(unit->GetBehaviour<eng::Image>()->color),
                          grid.Colour(i, j))
                    << when << " at " << i << "," << j;
                const eng::Vec2 corner = board().PositionInMatriceToPanel(i, j);
                const eng::Vec3 centre = block.parentRoot().TransformPoint(
                    {corner.x + size.x / 2, corner.y + size.y / 2, 0});
                const eng::Vec3 at = unit->gameObject().position();
                EXPECT_NEAR(at.x, centre.x, 0.5f) << when << " at " << i << "," << j;
                EXPECT_NEAR(at.y, centre.y, 0.5f) << when << " at " << i << "," << j;
                const eng::Vec3 corner0 =
                    block.parentRoot().TransformPoint({corner.x, corner.y, 0});
                const eng::Vec3 corner1 =
                    block.parentRoot().TransformPoint({corner.x + size.x, corner.y + size.y, 0});
                const eng::Vec2 drawn =
                    unit->gameObject().size() * unit->gameObject().lossyScale().x;
                EXPECT_NEAR(drawn.x, corner1.x - corner0.x, 0.5f) << when << ": its size";
            }
        }
        EXPECT_EQ(static_cast<int>(block.parentRoot().GetBehavioursInChildren<GUnit>().size()),
                  filled)
            << when << ": units drawn on the board that are not the model's";
    }

    // Whether every piece has glided to where it rests (a player waits for that).
    bool PiecesAtRest() {
        for (GShap* piece : engine.FindAll<GShap>()) {
            const eng::Vec2 at = piece->gameObject().position().xy();
            if ((at - piece->_position).SqrMagnitude() > 0.25f) return false;
        }
        return true;
    }

    // Plays the player's gestures out, checking the drawing after every frame.
    void PlayOutChecking(const std::string& when) {
        for (int frame = 0, settled = 0; settled < 3 && frame < 600; ++frame) {
            settled = player->busy() || !PiecesAtRest() ? 0 : settled + 1;
            engine.Step(kStep);
            ExpectBoardDrawnAs(keeper().round().grid(), when + ", frame " + std::to_string(frame));
            if (HasFatalFailure()) return;
        }
    }

    void ExpectSceneIs(const rules::Round& model, const std::string& when) {
        EXPECT_EQ(GameManager::Score(), model.score()) << when;
        EXPECT_EQ(GameManager::RotationsLeft(), model.rotationsLeft()) << when;
        EXPECT_EQ(GameManager::ShapRotate(), model.rotateMode()) << when;
        ExpectBoardDrawnAs(model.grid(), when);
        for (int k = 0; k < 3; ++k) {
            const GShap* shown = tray().slot(k).get();
            ASSERT_EQ(shown != nullptr, model.tray(k).has_value()) << when << ", slot " << k;
            if (shown) {
                EXPECT_EQ(RoundKeeper::PieceOf(*shown), *model.tray(k)) << when << ", slot " << k;
            }
        }
        ASSERT_EQ(storage().shap.get() != nullptr, model.parked().has_value()) << when;
        if (model.parked()) {
            EXPECT_EQ(RoundKeeper::PieceOf(*storage().shap), *model.parked()) << when;
        }
        ASSERT_EQ(keeper().loose().size(), model.loose().size()) << when;
        EXPECT_EQ(GameManager::GameStart(), !model.over()) << when;
    }

    // A legal move of the model, chosen at random: mostly drops (in any turn rotate mode
    // allows), now and then a parking, a piece taken out of the slot or rotate mode switched.
    static std::optional<Move> AnyLegalMove(const rules::Round& model, std::mt19937& random) {
        std::vector<Move> drops, others;
        auto sources = std::vector<int>{0, 1, 2, Move::kParked};
        for (std::size_t i = 0; i < model.loose().size(); ++i)
            sources.push_back(Move::Loose(int(i)));
        for (int from : sources) {
            if (!model.PieceAt(from)) continue;
            const std::vector<Move> ofPiece = model.Drops(from);
            drops.insert(drops.end(), ofPiece.begin(), ofPiece.end());
            if (from != Move::kParked && !model.parked()) others.push_back(Move::ParkFrom(from));
        }
        if (model.parked() && model.loose().size() < 2) others.push_back(Move::TakeParked());
        if (model.rotateMode() || model.rotationsLeft() > 0)
            others.push_back(Move::SwitchRotateMode(!model.rotateMode()));
        // In rotate mode a turned drop is made when there is one, so that rotations are spent.
        std::vector<Move> turned;
        for (const Move& m : drops) {
            if (m.turns != 0) turned.push_back(m);
        }
        if (!turned.empty() && random() % 2 == 0) return turned[random() % turned.size()];
        std::vector<Move>& pool =
            !others.empty() && (drops.empty() || random() % 5 == 0) ? others : drops;
        if (pool.empty()) return std::nullopt;
        return pool[random() % pool.size()];
    }
};

class RandomPlay : public RoundInTheScene, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomPlay, AgreesWithTheModelAfterEveryMove) {
    engine.SeedRandom(GetParam());
    GameManager::set_RotationsLeft(3);  // so that the last rotation comes up in a round
    StartRound();
    ASSERT_TRUE(keeper().InPlay());
    // The test's own model, from where the scene's round starts.
    rules::Round model = rules::PlayBack(keeper().record(), rules::Catalogue::Standard()).round;
    ExpectSceneIs(model, "at the start");
    std::mt19937 random(GetParam());
    int moves = 0, turnedDrops = 0;
    bool spentTheLast = false;
    for (; moves < 60 && !model.over(); ++moves) {
        const std::optional<Move> move = AnyLegalMove(model, random);
        if (!move) break;
        const std::string when = "move " + std::to_string(moves + 1) + " " + Describe(*move);
        ASSERT_TRUE(app::ReplayPlayer::Perform(*player, *move)) << when;
        PlayOutChecking(when);
        const bool turnedDrop = move->kind == Move::Kind::Place && move->turns != 0;
        spentTheLast = spentTheLast || (turnedDrop && model.rotationsLeft() == 1);
        turnedDrops += turnedDrop ? 1 : 0;
        ASSERT_TRUE(model.Apply(*move).ok()) << when;
        ExpectSceneIs(model, when);
        if (HasFailure()) return;
    }
    EXPECT_TRUE(model.over() || moves == 60) << moves << " moves";
    EXPECT_GE(turnedDrops, 3);
    EXPECT_TRUE(spentTheLast) << "the last rotation is spent in the round";
    // The round's own record plays back to the same round.
    const rules::Replay replay = rules::PlayBack(keeper().record(), rules::Catalogue::Standard());
    ASSERT_TRUE(replay.ok()) << rules::Why(replay.why);
    EXPECT_EQ(replay.round.position(), model.position());
    EXPECT_EQ(replay.round.rotationsLeft(), model.rotationsLeft());
    EXPECT_EQ(keeper().RecordText(), keeper().record().Text()) << "kept move by move";
}

// A stored board comes back drawn as the model holds it: every unit in its cell, at its size.
TEST_F(RoundInTheScene, ARestoredBoardIsDrawnCellForCell) {
    SetBoard({"#.......", "##......", "........", "...#....", "........", "........", "......##",
              "#......#"});
    StartRound();
    ASSERT_EQ(OccupiedCells(), 8);
    ExpectBoardDrawnAs(keeper().round().grid(), "restored");
}

// Spending the last rotation switches rotate mode off and turns the other pieces back; the
// dropped piece's units stay where they were dropped.
TEST_F(RoundInTheScene, TheLastRotationLeavesTheDroppedUnitsInTheirCells) {
    GameManager::set_RotationsLeft(1);
    StartRound();
    GShap* l = PutInTray(0, kL);
    l->startTurns = 0;
    GShap* other = PutInTray(1, kT);
    other->startTurns = 0;
    engine.StepFrames(2);
    player->Click(*ui().inGamePanel()->FindChild("RotateButton"));
    PlayOutChecking("rotate mode on");
    ASSERT_TRUE(GameManager::ShapRotate());
    player->Tap(*other);
    player->Tap(*l);
    PlayOutChecking("the two pieces turned");
    ASSERT_EQ(l->_currentRotation, 1);
    ASSERT_EQ(other->_currentRotation, 1);
    player->Drop(*l, {2, 2});
    PlayOutChecking("the turned L dropped");
    EXPECT_EQ(GameManager::RotationsLeft(), 0);
    EXPECT_FALSE(GameManager::ShapRotate());
    EXPECT_EQ(other->_currentRotation, 0) << "turned back";
    // The L turned once lies as "###" over "#..", its cell (0, 0) at (2, 2).
    const rules::Grid& grid = keeper().round().grid();
    for (eng::Vec2Int cell :
         {eng::Vec2Int{2, 2}, eng::Vec2Int{2, 3}, eng::Vec2Int{3, 3}, eng::Vec2Int{4, 3}})
        EXPECT_TRUE(grid.Filled(cell.x, cell.y)) << cell.x << "," << cell.y;
    EXPECT_EQ(OccupiedCells(), 4);
    ExpectBoardDrawnAs(grid, "after the last rotation");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPlay, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
