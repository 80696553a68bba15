// Keyboard play of a piece: the parts of the drag cycle that a key stands in for.
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapStorage.h"
#include "platform/Widgets.h"
#include "ui/AudioManager.h"

// As a press and the start of a drag: drawn over its siblings, grown to full size, the
// only-place hint shown. In rotate mode its turn indicator stays, since R turns it now.
void GShap::LiftByKeys() {
    if (_keyLifted) return;
    gameObject().SetAsLastSibling();
    oldPosition = _position;
    _onDrag = true;
    _keyLifted = true;
    ShowTouchArea(false);
    if (_hasOnlyOneplace) board().SpecifyCell(*this, _indexOnlyPlace.x, _indexOnlyPlace.y);
    ScaleOn();
}

namespace {
// How far above its cells a piece lifted by keys floats, in cells: the lit cells of the
// preview show below it, as they show beside a dragged piece.
constexpr float kHoverLift = 0.4f;
}  // namespace

// As a drag that brings the piece's first unit over cell `at`: the piece floats just above the
// cells it would fill, and the preview is rebuilt as each drag event rebuilds it.
void GShap::HoverByKeys(eng::Vec2Int at) {
    GMatrix& b = board();
    const eng::Vec2 corner = b.PositionInMatriceToPanel(at.x, at.y);
    const eng::Vec2 middle = corner + blocksize / 2 + eng::Vec2{0, kHoverLift * b.sizeCell().y};
    _position = b.rectBlock().TransformPoint({middle.x, middle.y, 0}).xy();
    gShapOnDragPosition = {_position.x, _position.y, 0};
    b.DeSelectCell();
    b.DeSelectLine(*this);
    if (_canPlace && b.SelectCell(*this, at.x, at.y)) b.FetchForFullLineOnSelect(*this, at.x, at.y);
}

// The piece's generous touch area, grown to full size over the board, would take the presses
// meant for the tray: while lifted by keys only its units take the pointer.
void GShap::ShowTouchArea(bool takesPresses) {
    if (auto* area = gameObject().GetBehaviour<eng::Image>()) area->raycastTarget = takesPresses;
}

// As a release: back towards where it was lifted from, at rest size.
void GShap::SettleFromKeys() {
    _onDrag = false;
    _keyLifted = false;
    ShowTouchArea(true);
    _position = oldPosition;
    ScaleOf();
    if (rotateModeTurnable() && rotationArrows) rotationArrows->SetActive(true);
    if (_hasOnlyOneplace) board().DeSpecifyCell();
}

// The drag's drop: the same fit test, then the same placement.
bool GShap::DropByKeys(eng::Vec2Int at) {
    GMatrix& b = board();
    if (!_keyLifted || !_canPlace || !b.CanPlaceInBlock(*this, at.x, at.y)) return false;
    SettleFromKeys();
    b.DeSelectCell();
    b.PlaceInBlock(*this, at.x, at.y, false);
    if (!_placed) {
        b.DeSelectLine(*this);  // refused by the round: back where it was, as after a drag
        return true;
    }
    AudioManager::play("setUnit");
    return true;
}

// The drag's parking, into the empty slot; the parked piece itself only goes back to it.
bool GShap::ParkByKeys() {
    const GShapStorage* slot = storage();
    if (!_keyLifted || !slot || (slot->shap && slot->shap.get() != this)) return false;
    const bool parked = slot->shap.get() == this;
    SettleFromKeys();
    GMatrix& b = board();
    b.DeSelectCell();
    b.DeSelectLine(*this);
    if (!parked) Park();
    return true;
}

void GShap::TurnByKeys() {
    if (!_keyLifted || !rotateModeTurnable()) return;
    if (_hasOnlyOneplace) board().DeSpecifyCell();
    Rotation();
    if (_hasOnlyOneplace) board().SpecifyCell(*this, _indexOnlyPlace.x, _indexOnlyPlace.y);
}

void GShap::PutBackByKeys() {
    if (!_keyLifted) return;
    SettleFromKeys();
    board().DeSelectCell();
    board().DeSelectLine(*this);
}
