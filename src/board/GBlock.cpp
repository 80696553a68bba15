/*
 * Keeps a block's occupancy matrix and its table of unit objects in step, and turns cell indices
 * into positions inside the container. The fit tests read only the matrices, so they can be asked
 * about a shape that has no units. Adhesion then merges two matrices and moves the units across.
 * Sizing and placing share _sizeUnit, which has to be computed from the container before a unit is
 * placed, or the unit takes the size of an earlier layout.
 */
#include "board/GBlock.h"

#include <algorithm>
#include <string>

#include "platform/Templates.h"

namespace {
// A missing template is logged here and comes back as null, so callers test the result and stop.
const eng::Template* LoadTemplate(eng::Engine& engine, const std::string& name) {
    const eng::Template* found = engine.templates().Get(name);
    if (!found) eng::Log::Error("Template " + name + " not found");
    return found;
}
}  // namespace

void GBlock::Initialize(int columns, int rows) {
    matrix = Int2dArray(columns, rows);
    unitIndex = GUnit2dArr(columns, rows);
}

void GBlock::Initialize(int columns, int rows, std::shared_ptr<std::vector<int>> elements) {
    matrix = Int2dArray(columns, rows, std::move(elements));
    unitIndex = GUnit2dArr(columns, rows);
}

// InitCreateUnits has to follow before units are added, since it gives unitIndex the dimensions of
// the new matrix.
void GBlock::Initialize(const Int2dArray& int2D) {
    matrix = int2D;
}

eng::Vec2 GBlock::CalculationDimensionOfUnit() {
    eng::Rect area = parentRoot().rect();
    // An empty matrix would divide by zero, so the previous size stays. A 300 by 600 container
    // with 5 columns and 10 rows gives units of 60 by 60.
    if (matrix.x > 0 && matrix.y > 0) {
        _sizeUnit = {area.width / static_cast<float>(matrix.x),
                     area.height / static_cast<float>(matrix.y)};
    }
    return _sizeUnit;
}

eng::Vec3 GBlock::CellCentre(int i, int j) {
    eng::Vec2 corner = parentRoot().rect().min();
    // Adding a half moves from the cell's edge to its middle: with the corner at 0 and a width of
    // 60, column 2 is centred at 150.
    return {corner.x + _sizeUnit.x * (static_cast<float>(i) + 0.5f),
            corner.y + _sizeUnit.y * (static_cast<float>(j) + 0.5f), 0};
}

void GBlock::Place(eng::Object& unit, int i, int j) {
    unit.SetSize(_sizeUnit);
    // Units that come from a dragged piece still carry the scale GShap::ScaleUnits gave them, so
    // it is set back to one.
    unit.set_localScale(eng::Vec3::One());
    unit.set_localPosition(CellCentre(i, j));
}

void GBlock::InitCreateUnits() {
    unitIndex = GUnit2dArr(matrix.x, matrix.y);
    // References are gathered first and each is tested again before its destruction, so one that
    // has become empty in the meantime is skipped.
    std::vector<eng::Ref<GUnit>> leftovers;
    for (GUnit* unit : gameObject().GetBehavioursInChildren<GUnit>()) leftovers.emplace_back(unit);
    for (auto& unit : leftovers) {
        if (unit) engine().DestroyImmediate(unit->gameObject());
    }
    CalculationDimensionOfUnit();
    _count = 0;
    for (int i = 0; i < matrix.x; ++i) {
        for (int j = 0; j < matrix.y; ++j) {
            if (matrix(i, j) == 0) continue;
            // Counts the occupied cell before its unit is made, so _count follows the matrix and
            // not the number of objects created.
            ++_count;
            // Without the template (said once) no further unit can be made either.
            if (!MakeUnit(i, j) && !engine().templates().Get("generatorUnit")) return;
        }
    }
}

// Fills only the unit table. The matrix is left alone, so a caller adding a new occupied cell sets
// its value separately.
GUnit* GBlock::MakeUnit(int i, int j) {
    const eng::Template* prototype = LoadTemplate(engine(), "generatorUnit");
    if (!prototype) return nullptr;
    // The container may have been laid out before this block had its matrix.
    CalculationDimensionOfUnit();
    eng::Object& created = engine().templates().Instantiate(*prototype, &parentRoot());
    GUnit* unit = created.GetBehaviour<GUnit>();
    if (!unit) {
        eng::Log::Error("Template generatorUnit has no GUnit");
        return nullptr;
    }
    AddUnit(*unit, i, j);
    return unit;
}

void GBlock::DimensionsChange() {
    // The container can change size before the block has a matrix or units, and then there is
    // nothing to lay out.
    if (matrix.length() == 0 || unitIndex.length() == 0) return;
    CalculationDimensionOfUnit();
    for (int i = 0; i < unitIndex.x; ++i) {
        for (int j = 0; j < unitIndex.y; ++j) {
            if (GUnit* unit = unitIndex(i, j).get()) Place(unit->gameObject(), i, j);
        }
    }
}

GUnit* GBlock::GetUnit(int i, int j) {
    if (i < 0 || j < 0 || i >= unitIndex.x || j >= unitIndex.y) return nullptr;
    return unitIndex(i, j).get();
}

// Overwrites the slot without destroying what it held and without a range check, so (i, j) must be
// an empty slot inside the table. _sizeUnit must be current too; MakeUnit and Adhesion both
// recompute it first.
void GBlock::AddUnit(GUnit& gUnit, int i, int j) {
    unitIndex(i, j) = eng::Ref<GUnit>(gUnit);
    // The unit keeps its own rotation rather than the world one: a unit taken from a piece
    // in the middle of its turn animation must not stay tilted on the board.
    gUnit.gameObject().SetParent(&parentRoot(), false);
    Place(gUnit.gameObject(), i, j);
}

// Clearing the same cell twice changes nothing more, which GMatrix::ClearLines needs where a full
// column crosses a full row.
void GBlock::ClearUnit(int i, int j) {
    matrix(i, j) = 0;
    RemoveAndDestroyUnit(i, j);
}

void GBlock::RemoveUnit(int i, int j) {
    unitIndex(i, j).reset();
}

// The matrix keeps its value; ClearUnit is the call that also frees the cell.
void GBlock::RemoveAndDestroyUnit(int i, int j) {
    eng::Ref<GUnit>& slot = unitIndex(i, j);
    if (GUnit* unit = slot.get()) {
        engine().DestroyImmediate(unit->gameObject());
        slot.reset();
    }
}

void GBlock::RemoveAndDestroyUnits() {
    // gUnits() dereferences the table's storage, so a block without a table skips the loop.
    if (unitIndex.length() > 0) {
        for (auto& slot : gUnits()) {
            if (GUnit* unit = slot.get()) engine().DestroyImmediate(unit->gameObject());
        }
        unitIndex.Clear();
    }
    // A new matrix with the same dimensions drops the old occupancy while cols() and rows() stay
    // as they were.
    matrix = Int2dArray(matrix.x, matrix.y);
}

// Works from the cell indices alone, so the effect can still be shown after the cell's unit is
// gone, as happens during a line sweep.
void GBlock::CreateParticleDestroyUnit(int i, int j) {
    const eng::Template* prototype = LoadTemplate(engine(), "vandrelDestroy");
    if (!prototype) return;
    eng::Object& effect = engine().templates().Instantiate(*prototype);
    effect.SetParent(&parentRoot(), false);
    Place(effect, i, j);
    engine().Destroy(effect, 1.5);
}

// Builds the turned table apart, since writing into unitIndex would overwrite slots still to be
// read. In a block 3 wide and 2 high, the unit at (2, 0) goes to (0, 0) and the one at (0, 0) to
// (0, 2). CellCentre reads the container as it is now, so a caller that resizes it does so first,
// as GShap::Rotation does.
void GBlock::RotateBlock() {
    const int oldWidth = unitIndex.x;
    const int oldHeight = unitIndex.y;
    GUnit2dArr turned(oldHeight, oldWidth);
    for (int i = 0; i < oldHeight; ++i) {
        for (int j = 0; j < oldWidth; ++j) {
            turned(i, j) = unitIndex(oldWidth - 1 - j, i);
            if (GUnit* unit = turned(i, j).get()) {
                unit->gameObject().set_localPosition(CellCentre(i, j));
            }
        }
    }
    unitIndex = turned;
}

bool GBlock::FetchIfBlockHasPlaceInBlock(const GBlock& gBlock1, const GBlock& gBlock2, int& count,
                                         eng::Vec2Int& firstIndex) {
    return FetchIfBlockHasPlaceInBlock(gBlock1.matrix, gBlock2.matrix, count, firstIndex);
}

bool GBlock::FetchIfBlockHasPlaceInBlock(const Int2dArray& a1, const Int2dArray& a2, int& count,
                                         eng::Vec2Int& firstIndex) {
    count = 0;
    firstIndex = {0, 0};
    bool found = false;
    // The last offset leaves the piece flush with the far edge: 5 columns and a piece 2 wide give
    // offsets 0 to 3. A piece larger than the container never enters the loop and is reported as
    // not fitting.
    for (int xOffset = 0; xOffset <= a1.x - a2.x; ++xOffset) {
        for (int yOffset = 0; yOffset <= a1.y - a2.y; ++yOffset) {
            if (!CanAdhesion(a1, a2, xOffset, yOffset)) continue;
            ++count;
            firstIndex = {xOffset, yOffset};
            // Callers need to tell none, one and several apart, so a second place ends the search.
            if (found) return true;
            found = true;
        }
    }
    return found;
}

bool GBlock::CanAdhesion(const GBlock& gBlock1, const GBlock& gBlock2, int xOffset, int yOffset) {
    return CanAdhesion(gBlock1.matrix, gBlock2.matrix, xOffset, yOffset);
}

bool GBlock::LiesInside(const Int2dArray& a1, const Int2dArray& a2, int xOffset, int yOffset) {
    // With 5 columns and a piece 2 wide, offset 3 passes because 3 + 2 = 5, and offset 4 fails.
    return xOffset >= 0 && yOffset >= 0 && xOffset + a2.x <= a1.x && yOffset + a2.y <= a1.y;
}

bool GBlock::CanAdhesion(const Int2dArray& a1, const Int2dArray& a2, int xOffset, int yOffset) {
    // Outside the container the flat addressing would wrap into the neighbouring row.
    if (!LiesInside(a1, a2, xOffset, yOffset)) return false;
    for (int i = xOffset; i < xOffset + a2.x; ++i) {
        for (int j = 0; j < a2.y; ++j) {
            // A gap in the piece may lie over an occupied cell, so an L can close around one.
            if (a1(i, yOffset + j) != 0 && a2(i - xOffset, j) != 0) return false;
        }
    }
    return true;
}

// Checks the bounds but not overlap, so callers establish first that the piece fits. The piece's
// own table still refers to the moved units afterwards; GMatrix calls HandOverUnits before
// destroying the piece.
void GBlock::Adhesion(GBlock& gBlock1, GBlock& gBlock2, int xOffset, int yOffset) {
    Int2dArray& board = gBlock1.matrix;
    const Int2dArray& piece = gBlock2.matrix;
    if (!LiesInside(board, piece, xOffset, yOffset)) {
        eng::Log::Error("Adhesion outside " + gBlock1.gameObject().name() + " at " +
                        std::to_string(xOffset) + "," + std::to_string(yOffset));
        return;
    }
    for (int i = xOffset; i < xOffset + piece.x; ++i) {
        for (int j = 0; j < piece.y; ++j) {
            // The larger value keeps an occupied board cell under a gap in the piece: 1 and 0 give
            // 1, while 0 and 2 give 2.
            board(i, yOffset + j) = std::max(board(i, yOffset + j), piece(i - xOffset, j));
        }
    }
    // AddUnit sizes the arriving units from _sizeUnit, so it is refreshed from the board's
    // container first.
    gBlock1.CalculationDimensionOfUnit();
    for (int i = 0; i < piece.x; ++i) {
        for (int j = 0; j < piece.y; ++j) {
            if (piece(i, j) == 0) continue;
            if (GUnit* unit = gBlock2.GetUnit(i, j))
                gBlock1.AddUnit(*unit, xOffset + i, yOffset + j);
        }
    }
    eng::Log::Info("Adhesion with " + gBlock1.gameObject().name() +
                   " :: " + gBlock2.gameObject().name());
}
