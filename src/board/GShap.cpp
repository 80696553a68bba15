#include "board/GShap.h"

#include <algorithm>

#include "board/GMatrix.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/GUnit.h"
#include "board/KeyPlay.h"
#include "board/RectUtility.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"
#include "ui/AudioManager.h"
#include "ui/RotationTo.h"
#include "ui/ScaleTo.h"

eng::Vec3 GShap::gShapOnDragPosition;

namespace {
constexpr float kGlideDragged = 190.0f;  // fraction of the remaining distance per second
constexpr float kGlideResting = 10.0f;
constexpr float kScaleSeconds = 0.1f;
constexpr float kTapSeconds = 0.2f;
constexpr float kTurnSeconds = 0.25f;
constexpr float kSamePoint = 9.9999994e-11f;

bool Same(eng::Vec2 a, eng::Vec2 b) {
    return (a - b).SqrMagnitude() < kSamePoint;
}
}  // namespace

// A piece is only ever made under a board's tray or storage slot; one that is not fails the
// call that needed the board (logged) instead of reaching through nothing.
GMatrix& GShap::board() {
    return eng::Found(GMatrix::matrix(), "the board (GMatrix) of a piece");
}
GShapStorage* GShap::storage() {
    GMatrix* b = GMatrix::matrix();
    return b ? b->shapStorage.get() : nullptr;
}
GShapCreator* GShap::creator() {
    GMatrix* b = GMatrix::matrix();
    return b ? b->shapCreator.get() : nullptr;
}

eng::Vec2 GShap::size() const {
    eng::Vec2 s = gameObject().size();
    eng::Vec3 scale = gameObject().localScale();
    return {s.x * scale.x, s.y * scale.y};
}

bool GShap::rotateModeTurnable() const {
    return GameManager::ShapRotate() && countRotate != 0;
}

// ---- start, glide and size ----

void GShap::Start() {
    if (countRotate != 0) {
        bool given = startTurns >= 0 && startTurns <= countRotate;
        int n = given ? startTurns : engine().dealRandom().Range(0, countRotate + 1);
        startTurns = n;
        Int2dArray turned = matrix;
        for (int k = 0; k < n; ++k) turned = Int2dArray::RotateMatrix(turned);
        matrix = turned;
        _oldShapArray = turned;
        CreateBlock();
        if (GameManager::ShapRotate() && rotationArrows) rotationArrows->SetActive(true);
    } else {
        startTurns = 0;
        CreateBlock();
    }
    _position = gameObject().position().xy();
}

void GShap::Update() {
    float rate = _onDrag ? kGlideDragged : kGlideResting;
    float t = eng::Clamp01(engine().time().deltaTime * rate);
    eng::Vec3 here = gameObject().position();
    eng::Vec3 target{_position.x, _position.y, 0};
    gameObject().set_position(eng::Vec3::Lerp(here, target, t));
}

void GShap::CreateBlock() {
    ResizeBlock();
    InitCreateUnits();
    for (auto& unit : gUnits()) {
        if (!unit) continue;
        if (auto* image = unit->GetBehaviour<eng::Image>()) image->color = unitColor;
    }
}

void GShap::ResizeBlock() {
    eng::Vec2 cell = board().sizeCell();
    blocksize = {cell.x * matrix.cols(), cell.y * matrix.rows()};
    eng::Object& area = rectBloc();
    area.SetSize(blocksize);
    eng::Vec2 s = area.size();
    area.set_localPosition({-s.x / 2, -s.y / 2, 0});
    // Lifted by the height it has now, turned or not, so the finger never hides its lowest unit.
    offsetPosition.y = blocksize.y / 2 + fingerClearance;
    PlaceRotationArrows();
}

// The turn indicator sits on the unit nearest the layout's middle: on an L or a corner the
// middle itself can be an empty cell.
void GShap::PlaceRotationArrows() {
    if (!rotationArrows) return;
    eng::Vec2 cell = board().sizeCell();
    eng::Vec2 middle = blocksize / 2;
    eng::Vec2 best = middle;
    float bestDistance = -1;
    for (int i = 0; i < matrix.cols(); ++i) {
        for (int j = 0; j < matrix.rows(); ++j) {
            if (matrix(i, j) == 0) continue;
            eng::Vec2 centre{cell.x * (i + 0.5f), cell.y * (j + 0.5f)};
            float d = (centre - middle).SqrMagnitude();
            if (bestDistance < 0 || d < bestDistance) {
                best = centre;
                bestDistance = d;
            }
        }
    }
    rotationArrows->set_localPosition({best.x - middle.x, best.y - middle.y, 0});
}

void GShap::ScaleUnits(float scale) {
    for (auto& unit : gUnits()) {
        if (unit) unit->gameObject().set_localScale({scale, scale, scale});
    }
}

void GShap::ScaleOn() {
    ScaleTo& s = gameObject().GetOrAddBehaviour<ScaleTo>();
    s.starScale = gameObject().localScale();
    s.endScale = eng::Vec3::One();
    s.duration = kScaleSeconds;
    s.Reset();
    ScaleUnits(UnitScaleOnDrag);
}

void GShap::ScaleOf() {
    ScaleTo& s = gameObject().GetOrAddBehaviour<ScaleTo>();
    s.starScale = gameObject().localScale();
    s.endScale = {ShapStarScale, ShapStarScale, ShapStarScale};
    s.duration = kScaleSeconds;
    s.Reset();
    ScaleUnits(1.0f);
}

void GShap::HandOverUnits() {
    unitIndex.Clear();
    _placed = true;
}

void GShap::CanPlace(bool canPlace) {
    _canPlace = canPlace;
    for (auto& unit : gUnits()) {
        if (unit) unit->set_disable(canPlace);
    }
}

// ---- pointer mapping ----

bool GShap::ClampPosInRect(eng::Object& area, eng::Vec2 screenPoint, eng::Vec2& localPoint,
                           eng::Vec2& clampPos) const {
    localPoint = area.InverseTransformPoint({screenPoint.x, screenPoint.y, 0}).xy();
    eng::Vec2 cell = board().sizeCell();
    eng::Vec2 p = localPoint + offsetPosition - blocksize / 2 + cell / 2;
    clampPos = RectUtility::ClampCellInRect(area.rect(), p, cell * -0.5f, blocksize / 2 - cell / 2);
    return Same(clampPos, p);
}

eng::Vec2Int GShap::BoardOffsets(eng::Vec2 clampPos) const {
    GMatrix& b = board();
    eng::Vec2Int c = b.PositionInPanelToMatrice(clampPos);
    return {std::min(b.mColumn - matrix.cols(), std::max(0, c.x)),
            std::min(b.mRow - matrix.rows(), std::max(0, c.y))};
}

// ---- the drag cycle ----

void GShap::OnPointerDown(const eng::PointerEvent& e) {
    // A piece lifted by keys goes back first: the pointer and the keys never hold two pieces.
    if (KeyPlay* keys = board().gameObject().GetBehaviour<KeyPlay>()) keys->PutBack();
    gameObject().SetAsLastSibling();
    oldPosition = _position;
    if (rotateModeTurnable()) {
        _deltaClickTime = static_cast<float>(engine().time().time);
    } else {
        StartDragSelection(e.position);
    }
}

void GShap::OnBeginDrag(const eng::PointerEvent& e) {
    if (rotateModeTurnable()) StartDragSelection(e.position);
    GShapStorage* slot = storage();
    if (slot && slot->shap.get() == this) board().keeper().Take(*this);
}

void GShap::StartDragSelection(eng::Vec2 screenPoint) {
    _onDrag = true;
    _shownPreview = {};
    if (_hasOnlyOneplace) board().SpecifyCell(*this, _indexOnlyPlace.x, _indexOnlyPlace.y);
    FollowPointer(screenPoint);
    ScaleOn();
    if (rotationArrows) rotationArrows->SetActive(false);
}

// The dragged piece floats at the pointer plus its offset, kept whole inside the canvas.
void GShap::FollowPointer(eng::Vec2 screenPoint) {
    eng::Vec2 localPoint, clampPos;
    eng::Object& area = board().rectBlock();
    ClampPosInRect(area, screenPoint, localPoint, clampPos);
    FollowLocalPoint(area, localPoint);
}

// The same, with the pointer already in the board's block area (`localPoint`).
void GShap::FollowLocalPoint(eng::Object& area, eng::Vec2 localPoint) {
    eng::Vec2 p = localPoint + offsetPosition;
    // Dragged at full size: blocksize is what it covers.
    _position = RectUtility::KeepInsideCanvas(gameObject(), area.TransformPoint({p.x, p.y, 0}).xy(),
                                              blocksize / 2);
}

void GShap::OnDrag(const eng::PointerEvent& e) {
    GMatrix& b = board();
    eng::Object& area = b.rectBlock();
    eng::Vec2 localPoint, clampPos;
    bool inside = ClampPosInRect(area, e.position, localPoint, clampPos);
    FollowLocalPoint(area, localPoint);
    gShapOnDragPosition = {_position.x, _position.y, 0};
    bool parking = WouldPark(e.position);
    ShowParking(parking);
    if (!parking && !_canPlace) return;  // a piece that fits nowhere shows no preview
    // The preview is drawn afresh only when the place it shows changes: most movements of a
    // drag stay over the same cell.
    const Preview preview{parking  ? Preview::Parking
                          : inside ? Preview::AtCell
                                   : Preview::Off,
                          inside && !parking ? BoardOffsets(clampPos) : eng::Vec2Int{}};
    if (preview == _shownPreview) return;
    _shownPreview = preview;
    b.DeSelectCell();
    b.DeSelectLine(*this);
    // Released over the slot the piece goes there, not onto the board.
    if (preview.kind != Preview::AtCell) return;
    if (b.SelectCell(*this, preview.at.x, preview.at.y))
        b.FetchForFullLineOnSelect(*this, preview.at.x, preview.at.y);
}

void GShap::OnPointerUp(const eng::PointerEvent&) {
    _onDrag = false;
    _position = oldPosition;
    ScaleOf();
    _deltaClickTime = static_cast<float>(engine().time().time) - _deltaClickTime;
    if (rotateModeTurnable()) {
        if (rotationArrows) rotationArrows->SetActive(true);
        if (_deltaClickTime < kTapSeconds) Rotation();
    }
    if (_hasOnlyOneplace) board().DeSpecifyCell();
}

void GShap::OnEndDrag(const eng::PointerEvent& e) {
    GMatrix& b = board();
    _shownPreview = {};
    b.DeSelectCell();
    ShowParking(false);
    _onDrag = false;
    if (WouldPark(e.position)) {
        b.DeSelectLine(*this);
        Park();
        return;
    }
    eng::Vec2Int at;
    if (WouldDrop(e.position, at)) {
        b.PlaceInBlock(*this, at.x, at.y, false);
        if (_placed) AudioManager::play("setUnit");
        return;
    }
    GShapStorage* slot = storage();
    if (!slot || slot->shap) return;
    TryPark(e.position);
}

// A drop needs the piece to fit somewhere as it lies and the spot under the pointer to be free.
bool GShap::WouldDrop(eng::Vec2 screenPoint, eng::Vec2Int& at) const {
    if (!_canPlace) return false;
    GMatrix& b = board();
    eng::Vec2 localPoint, clampPos;
    if (!ClampPosInRect(b.rectBlock(), screenPoint, localPoint, clampPos)) return false;
    at = BoardOffsets(clampPos);
    return b.CanPlaceInBlock(*this, at.x, at.y);
}

// Whether the lifted piece's lowest row lies mostly (three quarters) over the board.
bool GShap::LowestRowOnBoard(eng::Vec2 screenPoint) const {
    eng::Object& area = board().rectBlock();
    eng::Vec2 local = area.InverseTransformPoint({screenPoint.x, screenPoint.y, 0}).xy();
    float lowestRowMiddle = local.y + offsetPosition.y - blocksize.y / 2 + board().sizeCell().y / 2;
    return lowestRowMiddle >= board().sizeCell().y / 4;
}

// A piece released with its own centre over the slot parks as well.
bool GShap::TryPark(eng::Vec2 screenPoint) {
    GShapStorage* slot = storage();
    if (!slot || !slot->rect) return false;
    eng::Object& area = *slot->rect;
    eng::Vec2 u =
        area.InverseTransformPoint({screenPoint.x, screenPoint.y, 0}).xy() + offsetPosition;
    if (!Same(RectUtility::ClampCellInRect(area.rect(), u, {0, 0}), u)) return false;
    return Park();
}

// A release with the pointer on the empty slot, or just beside it, parks the piece there.
bool GShap::WouldPark(eng::Vec2 screenPoint) const {
    const GShapStorage* slot = storage();
    if (!slot || slot->shap || !slot->Covers(screenPoint)) return false;
    // The slot sits under the board's lower right corner: there the board keeps the drops
    // whose piece already lies over it (its preview shows them).
    eng::Vec2Int at;
    return !(LowestRowOnBoard(screenPoint) && WouldDrop(screenPoint, at));
}

// Only called once WouldPark or TryPark found the slot; false when the round refuses it.
bool GShap::Park() {
    const std::optional<eng::Vec2> rest = board().keeper().Park(*this);
    if (rest) _position = *rest;
    return rest.has_value();
}

void GShap::ShowParking(bool show) const {
    if (!GMatrix::matrix()) return;
    if (GShapStorage* slot = storage()) slot->ShowWillPark(show);
}

void GShap::OnDisable() {
    if (_onDrag) ShowParking(false);
}

// ---- turning ----

void GShap::Rotation() {
    if (countRotate == 0 || GameManager::RotationsLeft() < 1) return;
    matrix = Int2dArray::RotateMatrix(matrix);
    ResizeBlock();
    RotateBlock();
    SmothRotation(1);
    board().FetchIfCanPlaceInBlock(*this);
    _currentRotation = _currentRotation + 1 > countRotate ? 0 : _currentRotation + 1;
}

void GShap::DeRotation() {
    if (countRotate == 0 || _currentRotation == 0) return;
    matrix = _oldShapArray;
    ResizeBlock();
    for (int k = 0; k < countRotate - _currentRotation + 1; ++k) RotateBlock();
    SmothRotation(-_currentRotation);
    _currentRotation = 0;
    board().FetchIfCanPlaceInBlock(*this);
}

void GShap::SmothRotation(int countR) {
    RotationTo& turn = gameObject().GetOrAddBehaviour<RotationTo>();
    turn.rotationEnd = eng::Quat::Identity();
    turn.rotationStar = eng::Quat::AngleAxis(countR * 90.0f, {0, 0, 1});
    turn.duration = kTurnSeconds;
    turn.Reset();
}

void GShap::ShowRotationWhiteArrows(bool show) {
    if (!eng::Engine::HasCurrent()) return;
    for (GShap* piece : eng::Engine::Current().FindAll<GShap>()) {
        if (piece->countRotate == 0 || piece->_placed) continue;
        if (piece->rotationArrows) piece->rotationArrows->SetActive(show);
        if (!show) {
            piece->DeRotation();
            if (GMatrix* b = GMatrix::matrix()) b->FetchIfCanPlaceInBlocks();
        }
    }
}
