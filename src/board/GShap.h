#pragma once
#include "board/GBlock.h"
#include "board/Int2dArray.h"
#include "platform/Engine.h"

class GMatrix;
class GShapStorage;
class GShapCreator;

// A draggable piece: a block that rests small in the tray, follows the finger at full size
// while dragged, previews and performs its drop, turns on a short tap in rotate mode, and
// can be parked in the storage slot.
class GShap : public GBlock {
  public:
    static constexpr float ShapStarScale = 0.4f;
    static constexpr float UnitScaleOnDrag = 0.9f;
    static eng::Vec3 gShapOnDragPosition;

    // Template values.
    eng::Vec2 offsetPosition;   // its y follows the current layout: see fingerClearance
    float fingerClearance = 0;  // gap between the pointer and the dragged piece's lowest unit
    int countRotate = 0;
    eng::Ref<eng::Object> blocksParent;
    eng::Ref<eng::Object> rotationArrows;
    eng::Color unitColor{1, 1, 1, 1};  // the hue of this piece's units
    // Quarter turns from the template's layout to the starting orientation: -1 draws them at
    // random before the first frame; a restored piece comes with its own.
    int startTurns = -1;
    int catalogueKey = -1;  // the key of the catalogue's template this piece was made from

    // State.
    eng::Vec2 blocksize;
    eng::Vec2 _position;
    eng::Vec2 oldPosition;
    float _deltaClickTime = 0;
    Int2dArray _oldShapArray;
    bool _canPlace = true;
    bool _hasOnlyOneplace = false;
    bool _onDrag = false;
    int _currentRotation = 0;
    eng::Vec2Int _indexOnlyPlace;
    bool _placed = false;  // dropped on the board: gone at the end of the frame
    bool _keyLifted = false;

    eng::Object& parentRoot() override { return *blocksParent; }
    const Int2dArray& shapArray() const { return matrix; }
    eng::Object& rect() const { return gameObject(); }
    eng::Object& rectBloc() const { return *blocksParent; }
    eng::Vec2Int indexOnlyPlace() const { return _indexOnlyPlace; }
    void set_indexOnlyPlace(eng::Vec2Int v) { _indexOnlyPlace = v; }
    bool hasOnlyOneplace() const { return _hasOnlyOneplace; }
    void set_hasOnlyOneplace(bool v) { _hasOnlyOneplace = v; }
    bool rotate() const { return countRotate != 0; }
    bool hasRotated() const { return _currentRotation != 0; }
    eng::Vec2 size() const;

    void CreateBlock();
    void ScaleUnits(float scale);
    void Rotation();
    void DeRotation();
    void CanPlace(bool canPlace);
    // After a drop: the units belong to the board from now on, and nothing done to this piece
    // (a turn back when rotate mode goes off) may move them.
    void HandOverUnits();
    bool ClampPosInRect(eng::Object& rect, eng::Vec2 screenPoint, eng::Vec2& localPoint,
                        eng::Vec2& clampPos) const;
    static void ShowRotationWhiteArrows(bool show);
    // Whether a tap would turn it now (rotate mode is on and it has turns).
    bool turnableNow() const { return rotateModeTurnable(); }

    // Keyboard play (KeyPlay leads it): lifted by keys, the piece floats at full size over the
    // cells it would fill, cell (0, 0) on board cell `at`, and the board shows the preview a
    // drag shows there. It drops, parks and goes back through the same calls as a drag's
    // release, so the rules, the record and the stored game see no difference.
    bool liftedByKeys() const { return _keyLifted; }
    void LiftByKeys();
    void HoverByKeys(eng::Vec2Int at);
    bool DropByKeys(eng::Vec2Int at);  // false: it stays lifted (no fit there)
    bool ParkByKeys();                 // false: it stays lifted (the slot holds another)
    void TurnByKeys();                 // as a tap in rotate mode; the hint follows the turn
    void PutBackByKeys();

    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kBeginDrag | eng::kDrag | eng::kEndDrag;
    }
    void OnPointerDown(const eng::PointerEvent& e) override;
    void OnPointerUp(const eng::PointerEvent& e) override;
    void OnBeginDrag(const eng::PointerEvent& e) override;
    void OnDrag(const eng::PointerEvent& e) override;
    void OnEndDrag(const eng::PointerEvent& e) override;

  protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

  private:
    // What the drop preview shows while this piece is dragged.
    struct Preview {
        enum Kind { Unknown, Off, Parking, AtCell };
        Kind kind = Unknown;
        eng::Vec2Int at;
        bool operator==(const Preview&) const = default;
    };
    Preview _shownPreview;

    static GMatrix& board();
    static GShapStorage* storage();
    static GShapCreator* creator();
    void ResizeBlock();
    void PlaceRotationArrows();
    void FollowPointer(eng::Vec2 screenPoint);
    void FollowLocalPoint(eng::Object& area, eng::Vec2 localPoint);
    bool WouldPark(eng::Vec2 screenPoint) const;
    bool WouldDrop(eng::Vec2 screenPoint, eng::Vec2Int& at) const;
    bool LowestRowOnBoard(eng::Vec2 screenPoint) const;
    bool Park();
    void ShowParking(bool show) const;
    void ScaleOn();
    void ScaleOf();
    void StartDragSelection(eng::Vec2 screenPoint);
    void SmothRotation(int countR);
    eng::Vec2Int BoardOffsets(eng::Vec2 clampPos) const;
    bool TryPark(eng::Vec2 screenPoint);
    bool rotateModeTurnable() const;
    void SettleFromKeys();
    void ShowTouchArea(bool takesPresses);
};
