#include "board/KeyPlay.h"

#include <algorithm>
#include <climits>

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "platform/Input.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"

GMatrix& KeyPlay::board() const {
    return eng::Found(GetBehaviour<GMatrix>(), "the board (GMatrix) beside KeyPlay");
}

GShap* KeyPlay::lifted() const {
    GShap* piece = piece_.get();
    return piece && piece->liftedByKeys() && !piece->_placed ? piece : nullptr;
}

void KeyPlay::PutBack() {
    if (GShap* piece = lifted()) piece->PutBackByKeys();
    piece_.reset();
}

// The round in play with nothing shown over the board: no panel but the HUD, which holds it.
bool KeyPlay::RoundInFront() const {
    GameUI* ui = GameManager::GameUi();
    if (!ui || !GameManager::GameStart() || GameManager::gameEnded || !board().keeper().InPlay())
        return false;
    const eng::Object* hud = ui->inGamePanel();
    if (!hud || !hud->activeInHierarchy()) return false;
    for (const eng::Ref<eng::Object>& panel : ui->uiElements()) {
        if (panel && panel.get() != hud && panel->activeInHierarchy()) return false;
    }
    return true;
}

void KeyPlay::Update() {
    if (!lifted()) return;
    if (!RoundInFront() || engine().input().anyPressed()) PutBack();
}

bool KeyPlay::OnCommand(eng::Command command) {
    using eng::Command;
    if (command == Command::Back) {
        if (!lifted()) return false;  // the round's own Back: its settings
        PutBack();
        return true;
    }
    if (!eng::IsKeyOfPlay(command) || !RoundInFront()) return false;
    ShowHelpOnce();
    GShapCreator* tray = board().shapCreator.get();
    switch (command) {
        case Command::PickFirst:
        case Command::PickSecond:
        case Command::PickThird: {
            const int slot = static_cast<int>(command) - static_cast<int>(Command::PickFirst);
            Pick(tray ? tray->slot(slot).get() : nullptr);
            break;
        }
        case Command::PickParked:
            Pick(Parked());
            break;
        case Command::Left:
            Move({-1, 0});
            break;
        case Command::Right:
            Move({1, 0});
            break;
        case Command::Up:
            Move({0, 1});  // rows count from the bottom
            break;
        case Command::Down:
            Move({0, -1});
            break;
        case Command::Turn:
            Turn();
            break;
        case Command::Drop:
            if (GShap* piece = lifted()) piece->DropByKeys(at_);
            break;
        case Command::Park:
            if (GShap* piece = lifted()) piece->ParkByKeys();
            break;
        case Command::RotateMode:
            SwitchRotateMode();
            break;
        default:
            return false;
    }
    return true;
}

// As the button does, whose rules apply; the lifted piece goes back first, since switching
// the mode off turns every piece back.
void KeyPlay::SwitchRotateMode() {
    PutBack();
    GameUI* ui = GameManager::GameUi();
    if (eng::Button* button = ui ? ui->rotateButton.get() : nullptr) button->Click();
}

void KeyPlay::ShowHelpOnce() {
    if (helpShown_ || !helpLine) return;
    helpShown_ = true;
    helpLine->gameObject().SetActive(true);
    Invoke("HideHelp", helpSeconds, [this] {
        if (helpLine) helpLine->gameObject().SetActive(false);
    });
}

// The piece in the storage slot, or one taken out of it and left there.
GShap* KeyPlay::Parked() const {
    GMatrix& b = board();
    if (GShapStorage* slot = b.shapStorage.get(); slot && slot->shap) return slot->shap.get();
    for (const eng::Ref<GShap>& loose : b.keeper().loose()) {
        if (loose && !loose->_placed) return loose.get();
    }
    return nullptr;
}

// The lifted piece's own key puts it back; another lifts that one instead.
void KeyPlay::Pick(GShap* piece) {
    GShap* held = lifted();
    PutBack();
    if (!piece || piece == held || piece->_placed) return;
    piece_ = eng::Ref<GShap>(piece);
    at_ = StartingCell(*piece);
    piece->LiftByKeys();
    piece->HoverByKeys(at_);
}

void KeyPlay::Move(eng::Vec2Int by) {
    GShap* piece = lifted();
    if (!piece) return;
    at_ = Clamped({at_.x + by.x, at_.y + by.y}, *piece);
    piece->HoverByKeys(at_);
}

// Turned about its middle, as near as whole cells allow, and kept on the board.
void KeyPlay::Turn() {
    GShap* piece = lifted();
    if (!piece || !piece->turnableNow()) return;
    const int cols = piece->matrix.cols(), rows = piece->matrix.rows();
    piece->TurnByKeys();
    const eng::Vec2Int shift{(cols - piece->matrix.cols()) / 2, (rows - piece->matrix.rows()) / 2};
    at_ = Clamped({at_.x + shift.x, at_.y + shift.y}, *piece);
    piece->HoverByKeys(at_);
}

eng::Vec2Int KeyPlay::Clamped(eng::Vec2Int at, const GShap& piece) const {
    const GMatrix& b = board();
    return {std::clamp(at.x, 0, std::max(0, b.mColumn - piece.matrix.cols())),
            std::clamp(at.y, 0, std::max(0, b.mRow - piece.matrix.rows()))};
}

// Where a lifted piece first shows: the place it fits nearest the board's middle, so that a
// pick and a drop place it; the middle itself when it fits nowhere as it lies.
eng::Vec2Int KeyPlay::StartingCell(const GShap& piece) const {
    const GMatrix& b = board();
    const int w = piece.matrix.cols(), h = piece.matrix.rows();
    eng::Vec2Int best = Clamped({(b.mColumn - w) / 2, (b.mRow - h) / 2}, piece);
    if (!piece._canPlace) return best;
    long bestDistance = LONG_MAX;
    for (int x = 0; x + w <= b.mColumn; ++x) {
        for (int y = 0; y + h <= b.mRow; ++y) {
            if (!b.CanPlaceInBlock(piece, x, y)) continue;
            // In half cells from the middle, so that it stays whole.
            const long dx = 2 * x + w - b.mColumn, dy = 2 * y + h - b.mRow;
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = {x, y};
            }
        }
    }
    return best;
}
