/*
 * Checks how GMatrix lays out an 8 by 8 board and converts between cell indexes and panel points.
 * Build assembles the object tree and sizes the panel, which triggers the layout; each test then
 * reads sizes, positions or cells.
 */
#include <gtest/gtest.h>

#include "app/Catalogue.h"
#include "board/GBlock.h"
#include "board/GCell.h"
#include "board/GMatrix.h"
#include "platform/Engine.h"
#include "platform/Templates.h"

namespace {

// A bare board: a panel with its board area and cell container, laid out by size changes.
class BoardGeometry : public ::testing::Test {
  protected:
    eng::Engine engine;
    // Null until Build has run.
    GMatrix* board = nullptr;

    void Build(eng::Vec2 panelSize, float padding) {
        engine.log().SetEcho(false);
        app::RegisterTemplates(engine);
        engine.BeginConstruction();
        eng::Object& panel = engine.CreateObject("Board");
        panel.set_pivot({0, 0});
        eng::Object& area = engine.CreateObject("BoardArea", &panel);
        area.set_pivot({0, 0});
        GBlock& block = area.AddBehaviour<GBlock>();
        eng::Object& cells = engine.CreateObject("Cells", &area);
        cells.set_pivot({0, 0});
        cells.SetAnchors({0, 0}, {1, 1});
        board = &panel.AddBehaviour<GMatrix>();
        board->mColumn = 8;
        board->mRow = 8;
        board->paddingX = padding;
        board->paddingY = padding;
        board->blockPrincipal = eng::Ref<GBlock>(block);
        board->_parentCells = eng::Ref<eng::Object>(cells);
        board->_generatorCell = engine.templates().Get("cell");
        engine.EndConstruction();
        // Sized last, once the board has its grid, padding, area and cell template to lay out
        // with.
        panel.SetSize(panelSize);
        engine.StepFrames(1);
    }
};

// The area's side is 800 * 0.94 = 752, centred by margins of 24 and 224; a cell is 752 / 8 = 94
// wide, so cell (2, 3) sits at 188, 282.
TEST_F(BoardGeometry, LaysASquareAreaOutInThePanel) {
    Build({800, 1200}, 0);
    eng::Object& area = board->rectBlock();
    EXPECT_FLOAT_EQ(area.size().x, 752);
    EXPECT_FLOAT_EQ(area.size().y, 752);
    EXPECT_FLOAT_EQ(area.localPosition().x, 24);
    EXPECT_FLOAT_EQ(area.localPosition().y, 224);
    EXPECT_FLOAT_EQ(board->sizeCell().x, 94);
    EXPECT_FLOAT_EQ(board->sizeCell().y, 94);
    GCell* cell = board->cells(2, 3).get();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->index(), (eng::Vec2Int{2, 3}));
    EXPECT_FLOAT_EQ(cell->position().x, 188);
    EXPECT_FLOAT_EQ(cell->position().y, 282);
}

TEST_F(BoardGeometry, MapsBetweenCellsAndPanelPoints) {
    Build({800, 1200}, 10);
    float w = board->sizeCell().x;
    // Padding comes off both sides: (752 - 20) / 8 = 91.5, and column 2 starts at 10 + 2 * 91.5 =
    // 193.
    EXPECT_FLOAT_EQ(w, 91.5f);
    EXPECT_FLOAT_EQ(board->PositionInMatriceToPanel(2, 0).x, 193);
    struct Case {
        eng::Vec2 point;
        eng::Vec2Int cell;
    };
    // Minus 1.2 widths gives -1 where flooring would give -2, and a point exactly on an edge
    // belongs to the cell starting there.
    const Case cases[] = {
        {{10 - 0.4f * w, 10}, {0, 0}},  // truncated toward zero, not floored
        {{10 - 1.2f * w, 10}, {-1, 0}},
        {{10 + 2 * w, 10 + 3 * w}, {2, 3}},
        {{10 + 3 * w - 0.01f, 10}, {2, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board->PositionInPanelToMatrice(c.point), c.cell)
            << c.point.x << "," << c.point.y;
    }
    // Unlike the index conversion, which can return -1, this lookup clamps to the nearest cell.
    EXPECT_EQ(board->CellInPanelPosition({5000, 5000}), board->cells(7, 7).get());
    EXPECT_EQ(board->CellInPanelPosition({-5000, -5000}), board->cells(0, 0).get());
}

TEST_F(BoardGeometry, ASecondLayoutKeepsTheSameCells) {
    Build({800, 1200}, 0);
    GCell* before = board->cells(4, 4).get();
    EXPECT_EQ(engine.log().Count("Initialized GCell"), 1);
    // Resizing lays the board out at once, without a step. Existing cells are resized rather than
    // created again, here to 564 / 8 = 70.5.
    board->gameObject().SetSize({600, 900});
    EXPECT_EQ(engine.log().Count("Initialized GCell"), 1);
    EXPECT_EQ(board->cells(4, 4).get(), before);
    EXPECT_FLOAT_EQ(board->sizeCell().x, 600 * 0.94f / 8);
    EXPECT_FLOAT_EQ(before->rect().size().x, board->sizeCell().x);
}

}  // namespace
