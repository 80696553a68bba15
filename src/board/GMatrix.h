#pragma once
#include "board/Array2D.h"
#include "board/GBlock.h"
#include "board/RoundKeeper.h"
#include "platform/Engine.h"
#include "platform/Templates.h"

class GCell;
class GShap;
class GShapStorage;
class GShapCreator;

// The board: the grid of cells, the principal block that holds the board's occupancy and
// its units, the geometry between grid cells and board-area points, placement with line
// clearing, the drop preview, and the fit check that ends a round when no piece fits.
class GMatrix : public eng::Behaviour {
  public:
    static eng::Ref<GMatrix> instant;
    static GMatrix* matrix() { return instant.get(); }

    int mColumn = 5;
    int mRow = 10;
    eng::Ref<GBlock> blockPrincipal;
    eng::Ref<GShapStorage> shapStorage;
    eng::Ref<GShapCreator> shapCreator;
    GCell2dArr cells;
    float paddingX = 0;
    float paddingY = 0;
    eng::Ref<eng::Object> _parentCells;
    const eng::Template* _generatorCell = nullptr;
    eng::Vec2 _sizeCell;

    // Geometry.
    eng::Object& rect() const { return gameObject(); }
    eng::Object& rectBlock() const { return blockPrincipal->gameObject(); }
    eng::Vec2 sizeCell() const { return _sizeCell; }
    eng::Vec3 CenterWorldPositon() const;
    void InitializedGCell();
    eng::Vec2 PositionInMatriceToPanel(int x, int y) const;
    eng::Vec2Int PositionInPanelToMatrice(eng::Vec2 point) const;
    GCell* CellInPanelPosition(eng::Vec2 point) const;

    // Placement and line clearing.
    bool CanPlaceInBlock(const GShap& gShap, int i, int j) const;
    void PlaceInBlock(GShap& gShap, int i, int j, bool FromSave);
    void FetchForFullLine();
    void Reset();

    // Drop preview.
    bool SelectCell(const GBlock& Block, int xStartOffset, int yStartOffset);
    void FetchForFullLineOnSelect(GBlock& Block, int xStartOffset, int yStartOffset);
    void DeSelectLine(GBlock& Block);
    void DeSelectCell();
    void SpecifyCell(const GBlock& Block, int xStartOffset, int yStartOffset);
    void DeSpecifyCell();

    // Fit check.
    bool FetchIfCanPlaceInBlock(GShap& gShap);
    void FetchIfCanPlaceInBlocks();
    eng::Task CanPlaceInBlocks();

    // The round in play: its rules, its record and which pieces show it.
    RoundKeeper& keeper() { return keeper_; }

  protected:
    void Start() override;
    void OnRectSizeChanged() override;

  private:
    void CalculationDimension();
    void Layout();
    eng::Task CreateParticleDestroyUnitCol(int c);
    eng::Task CreateParticleDestroyUnitRow(int r);
    bool FullColOnSelect(const GBlock& piece, int c, int xStart, int yStart) const;
    bool FullRowOnSelect(const GBlock& piece, int r, int xStart, int yStart) const;
    void SelectFullCol(GBlock& piece, int c, int xStart, int yStart);
    void SelectFullRow(GBlock& piece, int r, int xStart, int yStart);
    bool Occupied(int i, int j) const;
    void PlaceRestored(GShap& piece, int i, int j);
    void ClearLines(std::uint32_t columns, std::uint32_t rows);
    rules::Grid::Search FindPlace(const Int2dArray& shape) const;

    RoundKeeper keeper_{*this};
};
