/*
 * Runs the board: it lays out the cells, accepts dropped pieces, clears full lines, previews a
 * drop and checks whether the remaining pieces fit. blockPrincipal holds the occupancy and units
 * on show, while keeper_ holds the round; with a round in play its grid answers the fit questions,
 * otherwise the block's matrix does. A player's drop is put to the keeper first, and only an
 * accepted one changes the board, the score and the lines before a new fit check starts. Cell
 * positions and pointer conversion both depend on _sizeCell, so the layout computes it before
 * using either.
 */
#include "board/GMatrix.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "board/GCell.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/GUnit.h"
#include "platform/Haptics.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"

eng::Ref<GMatrix> GMatrix::instant;

namespace {
constexpr double kEffectStep = 0.04;  // seconds between two cells of a line's sweep
constexpr float kAreaShare = 0.94f;   // the board area's share of the panel's smaller side
}  // namespace

// ---- start and layout ----

void GMatrix::Start() {
    // Pieces find their board through this reference, so it is set before any other work.
    instant = eng::Ref<GMatrix>(this);
    blockPrincipal->Initialize(mColumn, mRow);
    InitializedGCell();
}

void GMatrix::OnRectSizeChanged() {
    Layout();
}

// Fits a centred square into the panel. A panel of 400 by 600 gives a side of 0.94 * 400 = 376,
// placed at (12, 112).
void GMatrix::Layout() {
    // Set here as well as in Start, so the board can be reached whichever of the two runs first.
    instant = eng::Ref<GMatrix>(this);
    eng::Vec2 panel = gameObject().size();
    float side = kAreaShare * std::min(panel.x, panel.y);
    eng::Object& area = rectBlock();
    area.SetSize({side, side});
    area.set_localPosition({(panel.x - side) / 2, (panel.y - side) / 2, 0});
    // The cell size must be known before cells are created or positioned below.
    CalculationDimension();
    InitializedGCell();
    for (int i = 0; i < mColumn; ++i) {
        for (int j = 0; j < mRow; ++j) {
            GCell* cell = cells(i, j).get();
            if (!cell) continue;
            // InitializedGCell leaves an existing grid of the right dimensions alone, so a resized
            // panel needs its cells sized and moved here.
            cell->rect().SetSize(_sizeCell);
            eng::Vec2 p = PositionInMatriceToPanel(i, j);
            cell->rect().set_localPosition({p.x, p.y, 0});
        }
    }
    blockPrincipal->DimensionsChange();
}

void GMatrix::CalculationDimension() {
    eng::Vec2 area = rectBlock().size();
    // The padding is taken off both sides: an area of 500 by 500 with padding 10 and a 5 by 10
    // grid gives cells of 96 by 48.
    _sizeCell = {(area.x - 2 * paddingX) / mColumn, (area.y - 2 * paddingY) / mRow};
}

void GMatrix::InitializedGCell() {
    // Start and Layout both call this; the grid is rebuilt only when it is absent or its
    // dimensions have changed.
    if (cells.m && cells.x == mColumn && cells.y == mRow) return;
    if (!_generatorCell || !_parentCells) {
        eng::Log::Error("GMatrix: no cell template or cell parent; the board has no cells");
        return;
    }
    eng::Log::Info("Initialized GCell");
    // Cells already under the parent would remain beneath the new grid, so they are destroyed
    // first.
    for (GCell* old : _parentCells->GetBehavioursInChildren<GCell>()) {
        engine().DestroyImmediate(old->gameObject());
    }
    cells = GCell2dArr(mColumn, mRow);
    eng::Log::Info(" cells  { " + std::to_string(mColumn) + "," + std::to_string(mRow) + "}");
    eng::Log::Info(" cells size : " + eng::ToString(_sizeCell));
    for (int i = 0; i < mColumn; ++i) {
        for (int j = 0; j < mRow; ++j) {
            eng::Object& o = engine().templates().Instantiate(*_generatorCell, _parentCells.get());
            o.SetActive(true);
            o.set_localScale(eng::Vec3::One());
            eng::Vec2 p = PositionInMatriceToPanel(i, j);
            o.set_localPosition({p.x, p.y, 0});
            // If the grid is created before the first layout, this size is provisional and Layout
            // sets it again.
            o.SetSize(_sizeCell);
            GCell& cell = eng::Found(o.GetBehaviour<GCell>(), "GCell on the cell template");
            cells(i, j) = eng::Ref<GCell>(cell);
            cell.SetIndex(i, j);
        }
    }
}

eng::Vec3 GMatrix::CenterWorldPositon() const {
    eng::Vec2 s = gameObject().size();
    return gameObject().TransformPoint({s.x / 2, s.y / 2, 0});
}

// Gives the cell's corner nearest the origin, not its centre: with padding 10 and cells 96 wide,
// column 2 starts at 202.
eng::Vec2 GMatrix::PositionInMatriceToPanel(int x, int y) const {
    return {paddingX + x * _sizeCell.x, paddingY + y * _sizeCell.y};
}

eng::Vec2Int GMatrix::PositionInPanelToMatrice(eng::Vec2 point) const {
    // Truncated toward zero, not floored: a point just left of or below the grid maps to 0.
    return {static_cast<int>((point.x - paddingX) / _sizeCell.x),
            static_cast<int>((point.y - paddingY) / _sizeCell.y)};
}

GCell* GMatrix::CellInPanelPosition(eng::Vec2 point) const {
    eng::Vec2Int c = PositionInPanelToMatrice(point);
    // A point outside the grid picks the nearest edge cell instead of indexing past the table.
    int i = std::clamp(c.x, 0, mColumn - 1);
    int j = std::clamp(c.y, 0, mRow - 1);
    return cells(i, j).get();
}

// ---- placement and line clearing ----

bool GMatrix::CanPlaceInBlock(const GShap& gShap, int i, int j) const {
    // Uses the same source as FindPlace, so the search for a place and the test of one place
    // agree.
    if (keeper_.InPlay())
        return keeper_.round().grid().Fits(RoundKeeper::ShapeOf(gShap.matrix), i, j);
    return GBlock::CanAdhesion(*blockPrincipal, gShap, i, j);
}

// A drop is a move of the round: the rules decide what it does, and the board shows it (the
// piece's units join the board, the lines it completes sweep away, the points are counted).
void GMatrix::PlaceInBlock(GShap& gShap, int i, int j, bool FromSave) {
    if (FromSave) {
        PlaceRestored(gShap, i, j);
        return;
    }
    const std::optional<rules::Outcome> outcome = keeper_.Place(gShap, i, j);
    // A refused move leaves the board untouched and the piece's _placed false, which
    // GShap::OnEndDrag reads to decide whether to play the placement sound.
    if (!outcome) return;
    if (!GameManager::firstPiecePlaced) {
        GameManager::firstPiecePlaced = true;
        GameManager::setup = false;
    }
    // The units join before the lines are cleared, so those of the new piece are swept away with
    // the rest.
    GBlock::Adhesion(*blockPrincipal, gShap, i, j);
    // Empties the piece's table and marks it placed, so the later fit check passes over it even if
    // its object still exists.
    gShap.HandOverUnits();
    // Only the points for the placed units are added here; ClearLines adds those for the lines.
    // The sum stops at the limit instead of overflowing.
    GameManager::set_Score(eng::SaturatingAdd(GameManager::Score(), outcome->units));
    ClearLines(outcome->lines.columns, outcome->lines.rows);
    engine().Destroy(gShap.gameObject());
    if (outcome->rotationCharged) GameManager::set_RotationsLeft(GameManager::RotationsLeft() - 1);
    keeper_.ShowBoard();
    FetchIfCanPlaceInBlocks();
}

// A one-unit piece of a restore: its cells join the board as they are, without points for
// them; a line they complete is scored and cleared as usual.
void GMatrix::PlaceRestored(GShap& piece, int i, int j) {
    GBlock::Adhesion(*blockPrincipal, piece, i, j);
    piece.HandOverUnits();
    // No outcome names the completed lines on this path, so they are read from the merged matrix.
    FetchForFullLine();
    engine().Destroy(piece.gameObject());
    keeper_.TakeEdits();
    FetchIfCanPlaceInBlocks();
}

// There is no range check, so callers keep (i, j) inside the board.
bool GMatrix::Occupied(int i, int j) const {
    return blockPrincipal->matrix(i, j) != 0;
}

// Finds all full columns and rows before clearing any. Clearing a column at once would empty a
// cell of each row it crosses, and a row completed by the same piece would no longer count.
void GMatrix::FetchForFullLine() {
    GBlock& block = *blockPrincipal;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    for (int c = 0; c < block.cols(); ++c) {
        bool full = true;
        for (int r = 0; r < block.rows() && full; ++r) full = Occupied(c, r);
        // Bit c stands for column c, so columns 0 and 3 give 1 + 8 = 9. The 32-bit masks limit the
        // board to 32 columns and 32 rows.
        if (full) columns |= 1u << c;
    }
    for (int r = 0; r < block.rows(); ++r) {
        bool full = true;
        for (int c = 0; c < block.cols() && full; ++c) full = Occupied(c, r);
        if (full) rows |= 1u << r;
    }
    ClearLines(columns, rows);
}

// Scores the full lines and sweeps them away, columns first, each from its first cell.
void GMatrix::ClearLines(std::uint32_t columns, std::uint32_t rows) {
    GBlock& block = *blockPrincipal;
    // Each set bit is one line: a column mask of 9 and a row mask of 1 make three lines, enough
    // for the vibration when it is enabled.
    const int n = std::popcount(columns) + std::popcount(rows);
    if (n >= 3 && GameManager::IsVibration()) engine().haptics().Pulse();
    // The product is formed in 64 bits before the saturating addition. With no full line it adds
    // zero.
    GameManager::set_Score(
        eng::SaturatingAdd(GameManager::Score(), std::int64_t{rules::Round::kPointsPerLine} * n));
    for (int c = 0; c < block.cols(); ++c) {
        if (!(columns >> c & 1u)) continue;
        // The sweep runs on over later frames while the loop below empties the column at once; the
        // effect needs only the cell's place, not its unit.
        StartTask(CreateParticleDestroyUnitCol(c));
        for (int r = 0; r < block.rows(); ++r) block.ClearUnit(c, r);
    }
    for (int r = 0; r < block.rows(); ++r) {
        if (!(rows >> r & 1u)) continue;
        StartTask(CreateParticleDestroyUnitRow(r));
        // A cell shared with a cleared column is already empty here, and clearing it again does
        // nothing.
        for (int c = 0; c < block.cols(); ++c) block.ClearUnit(c, r);
    }
}

eng::Task GMatrix::CreateParticleDestroyUnitCol(int c) {
    // With the default 10 rows the last effect starts 9 * 0.04 = 0.36 seconds after the first.
    int height = blockPrincipal->rows();
    for (int r = 0; r < height; ++r) {
        blockPrincipal->CreateParticleDestroyUnit(c, r);
        co_await eng::WaitForSeconds(kEffectStep);
    }
}

eng::Task GMatrix::CreateParticleDestroyUnitRow(int r) {
    int width = blockPrincipal->cols();
    for (int c = 0; c < width; ++c) {
        blockPrincipal->CreateParticleDestroyUnit(c, r);
        co_await eng::WaitForSeconds(kEffectStep);
    }
}

void GMatrix::Reset() {
    keeper_.Drop();
    blockPrincipal->RemoveAndDestroyUnits();
    // Searches the whole engine, so pieces are removed wherever they lie, in the tray or in
    // storage.
    for (GShap* piece : engine().FindAll<GShap>()) engine().Destroy(piece->gameObject());
    // The slots are empty from now on, not only once their pieces are gone.
    if (shapCreator) {
        for (int k = 0; k < 3; ++k) shapCreator->slot(k).reset();
    }
    if (shapStorage) shapStorage->shap.reset();
}

// ---- drop preview ----

bool GMatrix::SelectCell(const GBlock& Block, int xStartOffset, int yStartOffset) {
    // Highlights either the whole piece or nothing: the first occupied cell undoes what was
    // already selected, and the false result makes the drag skip the line preview. The offsets
    // must keep the piece inside the board, as GShap::BoardOffsets does.
    for (int i = 0; i < Block.cols(); ++i) {
        for (int j = 0; j < Block.rows(); ++j) {
            if (Block.matrix(i, j) == 0) continue;
            if (Occupied(xStartOffset + i, yStartOffset + j)) {
                DeSelectCell();
                return false;
            }
            cells(xStartOffset + i, yStartOffset + j)->Select();
        }
    }
    return true;
}

// Tests the column as if the piece were already placed, without changing the matrix. Below and
// above the piece the board alone must be full; within its span either may fill a cell. A piece 2
// high at row 3 of 10 splits the column into rows 0 to 2, 3 to 4 and 5 to 9. Column c must be one
// the piece spans.
bool GMatrix::FullColOnSelect(const GBlock& piece, int c, int xStart, int yStart) const {
    int top = yStart + piece.rows();
    for (int r = 0; r < yStart; ++r) {
        if (!Occupied(c, r)) return false;
    }
    for (int r = yStart; r < top; ++r) {
        if (piece.matrix(c - xStart, r - yStart) == 0 && !Occupied(c, r)) return false;
    }
    for (int r = top; r < mRow; ++r) {
        if (!Occupied(c, r)) return false;
    }
    return true;
}

// Does the same across a row: a piece 2 wide at column 1 of 5 leaves columns 0, 3 and 4 to the
// board alone. Row r must lie within the piece's span.
bool GMatrix::FullRowOnSelect(const GBlock& piece, int r, int xStart, int yStart) const {
    int right = xStart + piece.cols();
    for (int c = 0; c < xStart; ++c) {
        if (!Occupied(c, r)) return false;
    }
    for (int c = xStart; c < right; ++c) {
        if (piece.matrix(c - xStart, r - yStart) == 0 && !Occupied(c, r)) return false;
    }
    for (int c = right; c < mColumn; ++c) {
        if (!Occupied(c, r)) return false;
    }
    return true;
}

namespace {
void Highlight(GUnit* unit) {
    // An occupied cell can lack a unit object, and GetUnit then gives null.
    if (unit) unit->set_rightPlace(true);
}
}  // namespace

void GMatrix::SelectFullCol(GBlock& piece, int c, int xStart, int yStart) {
    GBlock& board = *blockPrincipal;
    int top = yStart + piece.rows();
    for (int r = 0; r < mRow; ++r) {
        // The range tests come first, so the piece's matrix is read only inside its bounds. Where
        // the piece has a gap, the board's unit is highlighted.
        bool inPiece = r >= yStart && r < top && piece.matrix(c - xStart, r - yStart) != 0;
        Highlight(inPiece ? piece.GetUnit(c - xStart, r - yStart) : board.GetUnit(c, r));
    }
}

void GMatrix::SelectFullRow(GBlock& piece, int r, int xStart, int yStart) {
    GBlock& board = *blockPrincipal;
    int right = xStart + piece.cols();
    for (int c = 0; c < mColumn; ++c) {
        bool inPiece = c >= xStart && c < right && piece.matrix(c - xStart, r - yStart) != 0;
        Highlight(inPiece ? piece.GetUnit(c - xStart, r - yStart) : board.GetUnit(c, r));
    }
}

// Only lines the piece spans can be completed by it, so the rest of the board is not tested.
void GMatrix::FetchForFullLineOnSelect(GBlock& Block, int xStartOffset, int yStartOffset) {
    std::vector<int> columns;
    for (int c = xStartOffset; c < xStartOffset + Block.cols(); ++c) {
        if (FullColOnSelect(Block, c, xStartOffset, yStartOffset)) columns.push_back(c);
    }
    for (int c : columns) SelectFullCol(Block, c, xStartOffset, yStartOffset);
    std::vector<int> rows;
    for (int r = yStartOffset; r < yStartOffset + Block.rows(); ++r) {
        if (FullRowOnSelect(Block, r, xStartOffset, yStartOffset)) rows.push_back(r);
    }
    for (int r : rows) SelectFullRow(Block, r, xStartOffset, yStartOffset);
}

// A previewed line mixes units of the piece and of the board, so both tables are reset.
void GMatrix::DeSelectLine(GBlock& Block) {
    for (auto& unit : Block.gUnits()) {
        if (unit) unit->set_rightPlace(false);
    }
    for (auto& unit : blockPrincipal->gUnits()) {
        if (unit) unit->set_rightPlace(false);
    }
}

void GMatrix::DeSelectCell() {
    // Every cell of the grid, straight from its slots: a drag asks this at each cell it
    // crosses. Each cell's own colour comes back whatever the order; a grid without all its
    // slots fails where a walk by place fails.
    const auto count = static_cast<std::size_t>(cells.length());
    if (cells.m && cells.m->size() >= count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (GCell* cell = (*cells.m)[k].get()) cell->DeSelect();
        }
        return;
    }
    for (int i = 0; i < cells.x; ++i) {
        for (int j = 0; j < cells.y; ++j) {
            if (GCell* cell = cells(i, j).get()) cell->DeSelect();
        }
    }
}

// Marks the piece's one possible place; gaps in the piece leave their cells unmarked.
void GMatrix::SpecifyCell(const GBlock& Block, int xStartOffset, int yStartOffset) {
    for (int i = 0; i < Block.cols(); ++i) {
        for (int j = 0; j < Block.rows(); ++j) {
            if (Block.matrix(i, j) == 0) continue;
            if (GCell* cell = cells(xStartOffset + i, yStartOffset + j).get()) cell->Specify();
        }
    }
}

// Goes over the whole grid, so nobody has to remember where the marks were set.
void GMatrix::DeSpecifyCell() {
    for (int i = 0; i < cells.x; ++i) {
        for (int j = 0; j < cells.y; ++j) {
            if (GCell* cell = cells(i, j).get()) cell->DeSpecify();
        }
    }
}

// ---- fit check ----

rules::Grid::Search GMatrix::FindPlace(const Int2dArray& shape) const {
    if (keeper_.InPlay()) return keeper_.round().grid().Find(RoundKeeper::ShapeOf(shape));
    rules::Grid::Search found;
    eng::Vec2Int at;
    // This search stops at two, so a count of 2 means several places. Callers should use the place
    // only when the count is 1.
    GBlock::FetchIfBlockHasPlaceInBlock(blockPrincipal->matrix, shape, found.count, at);
    found.place = {at.x, at.y};
    return found;
}

// Updates the piece's flags for the way it lies now, but returns whether it fits in that or a
// turned position. A piece that fits only after a turn is therefore marked as unable to be placed
// while the result is true.
bool GMatrix::FetchIfCanPlaceInBlock(GShap& gShap) {
    const rules::Grid::Search found = FindPlace(gShap.matrix);
    if (found.count > 0) {
        gShap.set_hasOnlyOneplace(found.count == 1);
        gShap.set_indexOnlyPlace({found.place.x, found.place.y});
        gShap.CanPlace(true);
        return true;
    }
    gShap.set_hasOnlyOneplace(false);
    gShap.CanPlace(false);
    if (!GameManager::ShapRotate() || gShap.countRotate <= 0) return false;
    Int2dArray turned = gShap.matrix;
    // Tries each further quarter turn on a local matrix, so the piece itself does not turn: a
    // countRotate of 3 tests 90, 180 and 270 degrees.
    for (int k = 1; k <= gShap.countRotate; ++k) {
        turned = Int2dArray::RotateMatrix(turned);
        if (FindPlace(turned).count > 0) return true;
    }
    return false;
}

void GMatrix::FetchIfCanPlaceInBlocks() {
    StartTask(CanPlaceInBlocks());
}

eng::Task GMatrix::CanPlaceInBlocks() {
    // Waiting for the end of the frame lets the other changes of that frame finish before the
    // pieces are judged.
    co_await eng::EndOfFrame{};
    // A round whose end is on show has had its say: a check then (the daily round's day
    // rotations set as the next round starts) would stop that round before it is dealt.
    if (GameManager::gameEnded) co_return;
    keeper_.TakeEdits();
    // The round receives the current number of rotations before it is asked below whether it is
    // over.
    if (keeper_.InPlay()) keeper_.FollowRotations(GameManager::RotationsLeft());
    std::vector<eng::Ref<GShap>> pieces;
    for (GShap* p : engine().FindAll<GShap>()) {
        // A placed piece may still be found here, and its former shape must not count as one left
        // to play.
        if (!p->_placed) pieces.emplace_back(p);
    }
    // Without a round, fewer than two pieces keep the game going even if none fits; from two on,
    // at least one must fit.
    bool canPlace = false;
    for (auto& piece : pieces) {
        // The loop does not stop at the first piece that fits, because the call also refreshes
        // each piece's own flags.
        if (piece && FetchIfCanPlaceInBlock(*piece)) canPlace = true;
    }
    // The rules say when the round is over; without a round, the pieces in sight do.
    const bool going = keeper_.InPlay() ? !keeper_.round().over() : (pieces.size() < 2 || canPlace);
    GameManager::set_GameStart(going);
    if (going) co_return;
    // A 5 by 10 board waits 0.7 / 50 = 0.014 seconds per unit, so a full one takes about 0.7
    // seconds; empty slots add no delay.
    const double step = 0.7 / (mColumn * mRow);
    for (int p = 0; p < blockPrincipal->unitIndex.length(); ++p) {
        // The slot is read anew after each wait, so a unit removed in the meantime is skipped.
        GUnit* unit = blockPrincipal->unitIndex[p].get();
        if (!unit) continue;
        // The argument runs against the method's name: false is also what GShap::CanPlace passes
        // to the units of a piece that does not fit.
        unit->set_disable(false);
        co_await eng::WaitForSeconds(step);
    }
}
