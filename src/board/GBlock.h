#pragma once
#include <memory>
#include <vector>

#include "board/Array2D.h"
#include "board/GUnit.h"
#include "board/Int2dArray.h"
#include "platform/Engine.h"

// An occupancy matrix with one unit object per occupied cell: the board's principal block
// and every piece. Units live under parentRoot(), the unit of cell (i, j) centred at
// (w * (i + 0.5), h * (j + 0.5)) from the container's lower-left corner, (w, h) = _sizeUnit.
//
// The block owns the units in its unitIndex and destroys them only explicitly; a unit moved
// into another block by Adhesion belongs to that block from then on.
class GBlock : public eng::Behaviour {
  public:
    Int2dArray matrix;
    GUnit2dArr unitIndex;
    eng::Vec2 _sizeUnit;
    int _count = 0;

    // The container of the unit objects: a plain block's own object.
    virtual eng::Object& parentRoot() { return gameObject(); }

    int& operator()(int i, int j) { return matrix(i, j); }
    // Every slot of unitIndex, empty ones included.
    std::vector<eng::Ref<GUnit>>& gUnits() { return *unitIndex.m; }
    int count() const { return _count; }
    int rows() const { return matrix.y; }
    int cols() const { return matrix.x; }

    void Initialize(int columns, int rows);
    void Initialize(int columns, int rows, std::shared_ptr<std::vector<int>> elements);
    void Initialize(const Int2dArray& int2D);  // unitIndex is left as it is

    // Replaces every unit found on or below this block's object by fresh "generatorUnit"
    // instances, one per occupied cell, created columns outer, rows inner.
    void InitCreateUnits();
    // Recomputes the unit size from parentRoot() and lays the existing units out again.
    void DimensionsChange();

    GUnit* GetUnit(int i, int j);  // nullptr for an empty slot or a cell outside the table
    // A fresh "generatorUnit" instance in cell (i, j); nullptr when the template is missing.
    GUnit* MakeUnit(int i, int j);
    void AddUnit(GUnit& gUnit, int i, int j);
    void ClearUnit(int i, int j);
    void RemoveUnit(int i, int j);  // forgets the unit without destroying it
    void RemoveAndDestroyUnit(int i, int j);
    void RemoveAndDestroyUnits();
    // Shows the "vandrelDestroy" effect over cell (i, j) for 1.5 seconds.
    void CreateParticleDestroyUnit(int i, int j);
    // Moves the units a quarter turn clockwise; the caller turns the matrix itself.
    void RotateBlock();

    // Whether the piece (second) fits anywhere in the container (first). The search runs
    // columns outer, rows inner and stops at the second place: count is 0, 1 or 2, and
    // firstIndex the last place found, (0, 0) when none.
    static bool FetchIfBlockHasPlaceInBlock(const GBlock& gBlock1, const GBlock& gBlock2,
                                            int& count, eng::Vec2Int& firstIndex);
    static bool FetchIfBlockHasPlaceInBlock(const Int2dArray& a1, const Int2dArray& a2, int& count,
                                            eng::Vec2Int& firstIndex);
    // Whether the piece, its cell (0, 0) on the container's (xOffset, yOffset), lies inside
    // the container and covers no occupied cell with an occupied one of its own.
    static bool CanAdhesion(const GBlock& gBlock1, const GBlock& gBlock2, int xOffset, int yOffset);
    static bool CanAdhesion(const Int2dArray& a1, const Int2dArray& a2, int xOffset, int yOffset);
    // Merges the piece into the container at the offset and moves its units over.
    static void Adhesion(GBlock& gBlock1, GBlock& gBlock2, int xOffset, int yOffset);

  protected:
    eng::Vec2 CalculationDimensionOfUnit();

  private:
    eng::Vec3 CellCentre(int i, int j);
    void Place(eng::Object& unit, int i, int j);
    static bool LiesInside(const Int2dArray& a1, const Int2dArray& a2, int xOffset, int yOffset);
};
