/*
 * Turns a recorded round back into pointer gestures, one move at a time. Update waits until the
 * Player has played out its queued gestures, then gets the scene to the recorded starting mode and
 * starts the round clock; after that MakeDue hands each due move to Perform. Perform queues
 * gestures for the moves a finger can make and passes the others to Book, which changes the score
 * and rotations directly.
 */
#include "app/ReplayPlayer.h"

#include "app/AutoPlayer.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/SliderScript.h"
#include "ui/StartMenu.h"

namespace app {

namespace {

eng::Object* RotateButton() {
    GameUI* ui = GameManager::GameUi();
    eng::Button* button = ui ? ui->rotateButton.get() : nullptr;
    return button ? &button->gameObject() : nullptr;
}

// Taps that bring the piece from its present turn to `turns` (its turns come round).
int TapsTo(const GShap& piece, int turns) {
    // A negative difference stays negative under %, so the cycle is added before the second %.
    // With countRotate 3 the cycle is 4: from turn 3 to turn 1, -2 % 4 is -2, which becomes 2
    // taps.
    const int cycle = piece.countRotate + 1;
    return ((turns - piece._currentRotation) % cycle + cycle) % cycle;
}

}  // namespace

bool ReplayPlayer::Perform(Player& player, const rules::Move& move) {
    GMatrix* board = GMatrix::matrix();
    if (!board) return false;
    GShap* piece = board->keeper().PieceAt(move.from);
    switch (move.kind) {
        case rules::Move::Kind::Place: {
            if (!piece) return false;
            for (int tap = TapsTo(*piece, move.turns); tap > 0; --tap) player.Tap(*piece);
            player.Drop(*piece, {move.x, move.y});
            return true;
        }
        case rules::Move::Kind::Park:
            if (!piece) return false;
            player.Park(*piece);
            return true;
        case rules::Move::Kind::Take:
            if (!piece) return false;
            player.TakeOut(*piece);
            return true;
        case rules::Move::Kind::RotateMode: {
            eng::Object* button = RotateButton();
            if (!button) return false;
            // The button toggles, so a click when the mode is already right would undo it.
            if (GameManager::ShapRotate() != move.on) player.Click(*button);
            return true;
        }
        case rules::Move::Kind::Bonus:
        case rules::Move::Kind::Grant:
            Book(move);
            return true;
    }
    return false;
}

// What the game books outside the board: the reward slider's bonus, the game's own grants.
void ReplayPlayer::Book(const rules::Move& move) {
    if (move.kind == rules::Move::Kind::Bonus) {
        if (SliderScript* slider = eng::Engine::Current().FindFirst<SliderScript>()) {
            slider->prevScore = move.points;
            slider->ClaimReawwrd();
        }
        return;
    }
    // The grant is booked both with the board's keeper and in GameManager's totals; the in-game
    // panel then shows the new score.
    if (GMatrix* board = GMatrix::matrix()) board->keeper().Grant(move.points, move.rotations);
    GameManager::set_Score(GameManager::Score() + move.points);
    GameManager::set_RotationsLeft(GameManager::RotationsLeft() + move.rotations);
    if (GameUI* ui = GameManager::GameUi(); ui && ui->inGameUI)
        ui->inGameUI->set__score(GameManager::Score());
}

void ReplayPlayer::Start() {
    player_ = &gameObject().GetOrAddBehaviour<Player>();
    if (GMatrix* board = GMatrix::matrix()) board->keeper().StartRoundsAt(record);
    GameManager::set_RotationsLeft(record.start.rotations);
}

bool ReplayPlayer::PressPlay() {
    GameUI* ui = GameManager::GameUi();
    eng::Object* start = ui ? ui->startPanel() : nullptr;
    if (!start || !start->activeInHierarchy()) return false;
    eng::Object* play = start->FindChild("PlayButton");
    auto* button = play ? play->GetBehaviour<eng::Button>() : nullptr;
    if (button && button->interactable()) player_->Click(*play);
    // True means the start panel is still up, whether or not a click was queued, so Update tries
    // again on a later frame.
    return true;
}

// The next move, once its time has come on the round's clock.
bool ReplayPlayer::MakeDue() {
    if (done()) return false;
    const rules::Record::Entry& entry = record.moves[next_];
    // Seconds since the round began, turned into milliseconds like entry.ms: 2.5 s gives 2500, so
    // a move at 2400 is due and one at 2600 waits.
    const double now = (engine().time().time - roundStart_) * 1000;
    if (now < static_cast<double>(entry.ms)) return false;
    if (!Perform(*player_, entry.move)) {
        eng::Log::Warning("Replay: move " + std::to_string(next_ + 1) +
                          " has nothing in the scene to make it with; the replay stops");
        // Skipping to the end makes done() true, so no later move is tried on a board that no
        // longer matches the record.
        next_ = record.moves.size();
        return false;
    }
    ++next_;
    if (done()) eng::Log::Info("Replay: every move made");
    return true;
}

void ReplayPlayer::Update() {
    if (!player_ || player_->busy()) return;
    // Advertisements are closed as soon as they let themselves be: the game goes on behind.
    if (AutoPlayer::CloseAds(*player_, houseAds_, [](int) { return false; })) return;
    if (!started_) {
        if (PressPlay()) return;
        GMatrix* board = GMatrix::matrix();
        if (!GameManager::GameStart() || !board || !board->keeper().InPlay()) return;
        if (record.start.rotateMode != GameManager::ShapRotate()) {
            if (eng::Object* button = RotateButton()) player_->Click(*button);
            // Leaves started_ false, so the mode is checked again after the click and the clock
            // starts only once it matches.
            return;
        }
        started_ = true;
        roundStart_ = engine().time().time;
    }
    MakeDue();
}

}  // namespace app
