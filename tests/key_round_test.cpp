// A whole round played with the keys, through the engine's commands as a backend sends them:
// random moves that keys make (drops in any turn rotate mode allows, parkings, the parked
// piece dropped), rotate mode switched with the pointer (it has no key). Before every drop the
// board's preview is the one the rules predict; after every move the scene is the model's of
// the test's own; at the end the round's record plays back to it.
#include <random>

#include "key_play_fixture.h"
#include "rules/Record.h"

namespace {

using rules::Move;

class KeyRound : public KeysOf<>, public ::testing::WithParamInterface<unsigned> {
  protected:
    void ExpectSceneIs(const rules::Round& model, const std::string& when) {
        EXPECT_EQ(GameManager::Score(), model.score()) << when;
        EXPECT_EQ(GameManager::RotationsLeft(), model.rotationsLeft()) << when;
        EXPECT_EQ(GameManager::ShapRotate(), model.rotateMode()) << when;
        const rules::Grid& grid = model.grid();
        EXPECT_EQ(keeper().round().grid(), grid) << when;
        for (int i = 0; i < grid.width(); ++i) {
            for (int j = 0; j < grid.height(); ++j) {
                GUnit* unit = board().blockPrincipal->GetUnit(i, j);
                ASSERT_EQ(unit != nullptr, grid.Filled(i, j)) << when << " at " << i << "," << j;
                if (unit) {
                    EXPECT_EQ(UnitColour::RgbOf(unit->GetBehaviour<eng::Image>()->color),
                              grid.Colour(i, j))
                        << when << " at " << i << "," << j;
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            const GShap* shown = tray().slot(k).get();
            ASSERT_EQ(shown != nullptr, model.tray(k).has_value()) << when << ", slot " << k;
            if (shown) {
                EXPECT_EQ(RoundKeeper::PieceOf(*shown), *model.tray(k)) << when;
            }
        }
        ASSERT_EQ(storage().shap.get() != nullptr, model.parked().has_value()) << when;
        if (model.parked()) {
            EXPECT_EQ(RoundKeeper::PieceOf(*storage().shap), *model.parked()) << when;
        }
        EXPECT_EQ(GameManager::GameStart(), !model.over()) << when;
        EXPECT_EQ(keys().lifted(), nullptr) << when;
    }

    // A move the keys can make, at random: mostly drops, now and then a parking or rotate mode
    // switched (with the pointer).
    static std::optional<Move> AnyKeyMove(const rules::Round& model, std::mt19937& random) {
        std::vector<Move> drops, others;
        for (int from : {0, 1, 2, Move::kParked}) {
            if (!model.PieceAt(from)) continue;
            const std::vector<Move> ofPiece = model.Drops(from);
            drops.insert(drops.end(), ofPiece.begin(), ofPiece.end());
            if (from != Move::kParked && !model.parked()) others.push_back(Move::ParkFrom(from));
        }
        if (model.rotateMode() || model.rotationsLeft() > 0)
            others.push_back(Move::SwitchRotateMode(!model.rotateMode()));
        std::vector<Move>& pool =
            !others.empty() && (drops.empty() || random() % 6 == 0) ? others : drops;
        if (pool.empty()) return std::nullopt;
        return pool[random() % pool.size()];
    }

    // The keys of a move, the preview checked before a drop.
    void Make(const Move& move, const rules::Round& model, const std::string& when) {
        if (move.kind == Move::Kind::RotateMode) {
            player->Click(*ui().inGamePanel()->FindChild("RotateButton"));
            app::PlayOut(engine, *player);
            return;
        }
        GShap* piece = keeper().PieceAt(move.from);
        ASSERT_NE(piece, nullptr) << when;
        Press({PickKey(move.from)});
        ASSERT_EQ(keys().lifted(), piece) << when;
        if (move.kind == Move::Kind::Park) {
            Press({Command::Park});
            return;
        }
        const int cycle = piece->countRotate + 1;
        Press(Command::Turn, ((move.turns - piece->_currentRotation) % cycle + cycle) % cycle);
        ASSERT_EQ(piece->_currentRotation, move.turns) << when;
        ASSERT_TRUE(ArrowTo({move.x, move.y})) << when;
        const rules::Piece& dealt = *model.PieceAt(move.from);
        const Preview predicted =
            Predicted(model.grid(), model.ShapeOf(dealt, move.turns), move.x, move.y);
        const Preview shown = Shown(*piece);
        EXPECT_EQ(shown, predicted)
            << when << ": shown " << Describe(shown) << ", predicted " << Describe(predicted);
        Press({Command::Drop});
    }

    // The frames a move takes to show: the fit check, a deal growing into the tray.
    void Settle(const rules::Round& model) {
        Await(
            [&] {
                for (int k = 0; k < 3; ++k) {
                    if ((tray().slot(k).get() != nullptr) != model.tray(k).has_value())
                        return false;
                }
                return true;
            },
            60, "the tray to show the model's");
        engine.StepFrames(2);
    }
};

TEST_P(KeyRound, AWholeRoundByKeysAgreesWithTheModel) {
    engine.SeedRandom(GetParam());
    GameManager::set_RotationsLeft(2);
    StartRound();
    ASSERT_TRUE(keeper().InPlay());
    rules::Round model = rules::PlayBack(keeper().record(), rules::Catalogue::Standard()).round;
    std::mt19937 random(GetParam());
    int moves = 0, turnedDrops = 0, parkedDrops = 0, parkings = 0;
    for (; moves < 300 && !model.over(); ++moves) {
        const std::optional<Move> move = AnyKeyMove(model, random);
        if (!move) break;
        const std::string when = "move " + std::to_string(moves + 1);
        Make(*move, model, when);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(model.Apply(*move).ok()) << when;
        Settle(model);
        ExpectSceneIs(model, when);
        if (HasFailure()) return;
        const bool drop = move->kind == Move::Kind::Place;
        turnedDrops += drop && move->turns != 0 ? 1 : 0;
        parkedDrops += drop && move->from == Move::kParked ? 1 : 0;
        parkings += move->kind == Move::Kind::Park ? 1 : 0;
    }
    EXPECT_TRUE(model.over()) << "the round ends within " << moves << " moves";
    EXPECT_GE(turnedDrops, 1);
    EXPECT_GE(parkings, 1);
    EXPECT_GE(parkedDrops, 1);
    Await([&] { return ui().endPanel()->activeInHierarchy(); }, 120, "the end screen");
    const rules::Replay replay = rules::PlayBack(keeper().record(), rules::Catalogue::Standard());
    ASSERT_TRUE(replay.ok()) << rules::Why(replay.why);
    EXPECT_EQ(replay.round.position(), model.position());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyRound, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
