#include "app/Catalogue.h"

#include "app/SceneKit.h"
#include "app/Style.h"
#include "board/GCell.h"
#include "board/GShap.h"
#include "board/GUnit.h"
#include "board/SpritInable.h"
#include "platform/Engine.h"
#include "platform/Templates.h"
#include "ui/ScaleTo.h"

namespace app {

using kit::AddImage;
using kit::Fill;
using kit::Node;

const std::vector<PieceShape>& PieceShapes() {
    static const std::vector<PieceShape> shapes = {
        {"bar 2", {"##"}},
        {"bar 3", {"###"}},
        {"bar 4", {"####"}},
        {"unit", {"#"}},
        {"bar 5", {"#####"}},
        {"square 2", {"##", "##"}},
        {"square 3", {"###", "###", "###"}},
        {"corner 3", {"#.", "##"}},
        {"corner 5", {"#..", "#..", "###"}},
        {"L", {"#.", "#.", "##"}},
        {"J", {".#", ".#", "##"}},
        {"T", {"###", ".#."}},
        {"S", {".##", "##."}},
        {"Z", {"##.", ".##"}},
    };
    return shapes;
}

Int2dArray LayoutOf(const PieceShape& shape) {
    int height = static_cast<int>(shape.rows.size());
    int width = static_cast<int>(shape.rows.front().size());
    Int2dArray layout(width, height);
    for (int j = 0; j < height; ++j) {
        // Rows are written top down; row 0 of the layout is the bottom one.
        const std::string& row = shape.rows[static_cast<size_t>(height - 1 - j)];
        for (int i = 0; i < width; ++i) layout(i, j) = row[static_cast<size_t>(i)] == '#' ? 1 : 0;
    }
    return layout;
}

namespace {

void BuildUnit(eng::Object& root) {
    root.SetSize({100, 100});
    eng::Image& image = AddImage(root, "unit", style::kPieceColors[0], true);
    root.AddBehaviour<GUnit>();
    SpritInable& sprites = root.AddBehaviour<SpritInable>();
    sprites.image = eng::Ref<eng::Image>(image);
}

void BuildEffect(eng::Object& root) {
    root.SetSize({100, 100});
    AddImage(root, "particle", style::kAccent);
    ScaleTo& burst = root.AddBehaviour<ScaleTo>();
    burst.starScale = {0.6f, 0.6f, 0.6f};
    burst.endScale = {1.6f, 1.6f, 1.6f};
    burst.duration = 0.45f;
}

void BuildCell(eng::Object& root) {
    root.set_pivot({0, 0});
    root.SetSize({100, 100});
    AddImage(root, "cell", style::kCell);
    GCell& cell = root.AddBehaviour<GCell>();
    eng::Object& hint = Fill(root, "Hint", 6, 6, 6, 6);
    AddImage(hint, "cell_hint", style::kHint);
    hint.SetActive(false);
    cell.selectedColor = style::kCellSelected;
    cell.specifyColor = eng::Ref<eng::Object>(hint);
}

void BuildPiece(eng::Object& root, const Int2dArray& layout, eng::Color color, int key) {
    // The piece's own rectangle is its touch area: generous, since it rests small in the tray.
    root.SetSize({640, 640});
    AddImage(root, "rect", style::kInvisible, true);
    eng::Object& blocks = Node(root, "Blocks", {0, 0}, {100, 100}, {0, 0});
    eng::Object& arrows = Node(root, "Arrows", {0, 0}, {150, 150});
    AddImage(arrows, "arrows", style::kText);
    arrows.SetActive(false);
    GShap& piece = root.AddBehaviour<GShap>();
    piece.matrix = layout.Clone();
    piece.countRotate = Int2dArray::NumberOfRotate(layout);
    piece.blocksParent = eng::Ref<eng::Object>(blocks);
    piece.rotationArrows = eng::Ref<eng::Object>(arrows);
    // Dragged, the piece floats above the finger: its lowest unit clears the pointer by about
    // a finger's width, whatever its height (the piece adds half its current height).
    piece.fingerClearance = 140;
    piece.offsetPosition = {0, piece.fingerClearance};
    piece.unitColor = color;
    piece.catalogueKey = key;
}

}  // namespace

void RegisterTemplates(eng::Engine& engine) {
    eng::Templates& templates = engine.templates();
    templates.Add("", "generatorUnit", BuildUnit);
    templates.Add("", "vandrelDestroy", BuildEffect);
    templates.Add("", "cell", BuildCell);
    const auto& shapes = PieceShapes();
    for (size_t k = 0; k < shapes.size(); ++k) {
        Int2dArray layout = LayoutOf(shapes[k]);
        eng::Color color = style::kPieceColors[k % std::size(style::kPieceColors)];
        int key = static_cast<int>(k);
        templates.Add(
            "Shaps", "Shap " + std::to_string(k),
            [layout, color, key](eng::Object& root) { BuildPiece(root, layout, color, key); });
    }
}

}  // namespace app
