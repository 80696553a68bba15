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

Int2dArray LayoutOf(const rules::Shape& shape) {
    Int2dArray layout(shape.width(), shape.height());
    for (int i = 0; i < shape.width(); ++i) {
        for (int j = 0; j < shape.height(); ++j) layout(i, j) = shape.At(i, j) ? 1 : 0;
    }
    return layout;
}

namespace {

void BuildUnit(eng::Object& root) {
    root.SetSize({100, 100});
    eng::Image& image = AddImage(root, "unit", style::PieceColor(0), true);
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
    // The round's rules deal from the same catalogue: key, layout and colour of each piece.
    const rules::Catalogue& pieces = rules::Catalogue::Standard();
    for (int key = 0; key < pieces.size(); ++key) {
        Int2dArray layout = LayoutOf(pieces[key].layout);
        eng::Color color = style::PieceColor(key);
        templates.Add(
            "Shaps", "Shap " + std::to_string(key),
            [layout, color, key](eng::Object& root) { BuildPiece(root, layout, color, key); });
    }
}

}  // namespace app
