/*
 * Builds the in-game screen: the top bar, the level gauge, the board, the tray with its storage
 * slot, and the keyboard help line. BuildInGamePanel puts an InGame behaviour on a panel over the
 * canvas, and the helpers create objects under that panel and hand references to them back to
 * InGame and GameUI. The board made by BuildBoard is passed on to BuildTray and BuildKeyPlay,
 * which attach the tray, the storage slot and the key handling to it. The canvas and the GameUI in
 * SceneRefs must be set beforehand, because both are used directly.
 */
#include "ads/ADManager.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "board/GBlock.h"
#include "board/GMatrix.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/KeyPlay.h"
#include "platform/Templates.h"
#include "state/GameManager.h"
#include "ui/Box.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/MoveToPosition.h"
#include "ui/ScaleTo.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

// Board panel between the HUD and the tray; it stretches with the canvas height.
constexpr float kBoardBottom = 470;
// A distance down from the panel's top edge, not a height, so a larger value makes the board
// shorter.
constexpr float kBoardTop = 330;
constexpr float kBoardRim = 8;

// Each lambda dresses the bare root it is handed. The names are the keys BuildInGamePanel looks up
// afterwards, so a rename has to be made in both places.
void RegisterHudTemplates(eng::Engine& engine) {
    eng::Templates& t = engine.templates();
    t.Add("", "chest", [](eng::Object& root) {
        root.SetSize({70, 70});
        eng::Image& image = AddImage(root, "chest", eng::Color{1, 1, 1, 1});
        root.AddBehaviour<eng::DisplayGroup>();
        eng::Animator& animator = root.AddBehaviour<eng::Animator>();
        // The handler is kept by the animator and runs later, so it holds a Ref and tests it
        // before touching the image.
        eng::Ref<eng::Image> ref(image);
        // No clip is played here: a change of the isOpenBool flag swaps the sprite, and other
        // flags are ignored.
        animator.OnChange([ref](const std::string& name, bool open) {
            if (name == "isOpenBool" && ref) ref->sprite = open ? "chest_open" : "chest";
        });
        root.AddBehaviour<Box>();
    });
    t.Add("", "scoreCombo", [](eng::Object& root) {
        root.SetSize({400, 110});
        AddLabel(root, "+0", 90, s::kAccent, eng::TextAlign::Center, true);
        ScaleTo& pop = root.AddBehaviour<ScaleTo>();
        pop.starScale = {0.4f, 0.4f, 0.4f};
        pop.endScale = {1, 1, 1};
        pop.duration = 0.2f;
    });
    t.Add("", "combo", [](eng::Object& root) {
        root.SetSize({700, 140});
        AddLabel(root, "Combo", 110, s::kText, eng::TextAlign::Center, true);
        ScaleTo& pop = root.AddBehaviour<ScaleTo>();
        pop.starScale = {0.3f, 0.3f, 0.3f};
        pop.endScale = {1, 1, 1};
        pop.duration = 0.25f;
    });
    t.Add("", "coin", [](eng::Object& root) {
        root.SetSize({64, 64});
        AddImage(root, "coin", eng::Color{1, 1, 1, 1});
        root.AddBehaviour<MoveToPosition>();
    });
}

// The offset places the centre of the box, since Anchored's default pivot is the middle. BestScore
// at x 330 with width 220 spans 220 to 440, so its left-aligned text starts just right of the
// trophy, which ends at 175 + 32 = 207.
eng::Label& HudLabel(eng::Object& parent, const std::string& name, eng::Vec2 anchor,
                     eng::Vec2 offset, eng::Vec2 size, const std::string& text, float fontSize,
                     eng::Color color, eng::TextAlign align = eng::TextAlign::Center) {
    eng::Object& o = Anchored(parent, name, anchor, offset, size);
    return AddLabel(o, text, fontSize, color, align, true);
}

void BuildTopBar(InGame& hud, SceneRefs& refs) {
    eng::Object& panel = hud.gameObject();
    const eng::Vec2 top{0, 1};
    // Best score, keys and rotations along the top edge.
    eng::Object& gear = Anchored(panel, "SettingsButton", top, {75, -75}, {100, 100});
    // A Ref copied into the click handler, so the handler does not depend on the SceneRefs passed
    // in here.
    eng::Ref<GameUI> screens(refs.ui);
    AddButton(gear, "gear", s::kTextDim, [screens] {
        // The settings panel is asked for at click time, so it may be created after this bar.
        // Without one the click does nothing.
        if (screens && screens->settingsPanel()) screens->settingsPanel()->SetActive(true);
    });
    eng::Object& best = Anchored(panel, "BestIcon", top, {175, -75}, {64, 64});
    AddImage(best, "trophy", eng::Color{1, 1, 1, 1});
    hud.bestScore = eng::Ref<eng::Label>(HudLabel(panel, "BestScore", top, {330, -75}, {220, 70},
                                                  "0", 50, s::kAccent, eng::TextAlign::Left));
    eng::Object& key = Anchored(panel, "KeysIcon", {1, 1}, {-400, -70}, {60, 60});
    AddImage(key, "key", eng::Color{1, 1, 1, 1});
    hud.inGameKeys = eng::Ref<eng::Label>(HudLabel(panel, "Keys", {1, 1}, {-300, -70}, {130, 70},
                                                   "0", 46, s::kText, eng::TextAlign::Left));
    // The rotate-mode button, with the rotations left on it.
    eng::Object& rotate = Anchored(panel, "RotateButton", {1, 1}, {-110, -90}, {150, 150});
    // The handler captures the GameUI itself by reference, unlike the gear's handler, so the
    // GameUI must outlive this button.
    refs.ui->rotateButton = eng::Ref<eng::Button>(
        AddButton(rotate, "button_round", s::kButtonBlue, [&ui = *refs.ui] { ui.Rotation(); }));
    AddImage(Node(rotate, "Icon", {0, 8}, {90, 90}), "arrows", s::kText);
    refs.ui->rotationAnimator = eng::Ref<eng::Animator>(rotate.AddBehaviour<eng::Animator>());
    // AddButton put the image on this same object, so the lookup has to come after it.
    eng::Ref<eng::Image> rotateImage(rotate.GetBehaviour<eng::Image>());
    // The animator serves as a switch for the tint: isClicked on gives the accent colour, off
    // returns to the blue the button was built with.
    refs.ui->rotationAnimator->OnChange([rotateImage](const std::string& name, bool on) {
        if (name == "isClicked" && rotateImage)
            rotateImage->color = on ? s::kAccent : s::kButtonBlue;
    });
    // Placed from the button's centre: x runs from 0 to 80 and y from -80 to -20, so the badge
    // reaches 5 units past the 150-unit button at its lower right corner.
    eng::Object& count = Node(rotate, "Count", {40, -50}, {80, 60});
    AddImage(count, "circle", s::kButtonRed);
    hud.rotationsLeft =
        eng::Ref<eng::Label>(AddLabel(count, "4", 40, s::kText, eng::TextAlign::Center, true));
    // An object without an image, at the same anchor and offset as RotateButton, so it marks that
    // button's centre. Move the two together.
    eng::Object& coinTarget = Anchored(panel, "CoinTarget", {1, 1}, {-110, -90}, {10, 10});
    hud.coinPosition = eng::Ref<eng::Object>(coinTarget);
    // The climbing score.
    hud.score = eng::Ref<eng::Label>(
        HudLabel(panel, "Score", top, {540, -190}, {700, 130}, "0", 120, s::kText));
}

// The badge and gauge hang from the left edge, the points label from the right. The gauge ends at
// 190 + 700 = 890, and the label begins 185 units before the right edge, at 895 on a canvas 1080
// wide. A canvas narrower than 1075 makes them overlap.
void BuildGauge(InGame& hud) {
    eng::Object& panel = hud.gameObject();
    eng::Object& badge = Anchored(panel, "LevelBadge", {0, 1}, {110, -285}, {110, 110});
    AddImage(badge, "star", s::kAccent);
    hud.level = eng::Ref<eng::Label>(
        AddLabel(badge, "1", 50, s::kBackground, eng::TextAlign::Center, true));
    // The gauge's pivot is its left end, so a chest's local x over the width is the gauge value
    // there.
    eng::Object& gauge = Anchored(panel, "Gauge", {0, 1}, {190, -285}, {700, 34}, {0, 0.5f});
    eng::Slider& slider = gauge.AddBehaviour<eng::Slider>();
    slider.color = s::kGaugeTrack;
    slider.fillColor = s::kGaugeFill;
    slider.showKnob = false;
    hud.inGameGauge = eng::Ref<eng::Slider>(slider);
    hud.pointsLeft = eng::Ref<eng::Label>(
        HudLabel(panel, "PointsLeft", {1, 1}, {-100, -285}, {170, 60}, "0", 40, s::kTextDim));
}

// Creates the board's objects and wires GMatrix before giving the board panel its size. The order
// of the area's children matters as well: Back, Cells, RestoredPieces, Frame.
GMatrix& BuildBoard(eng::Engine& engine, eng::Object& panel) {
    eng::Object& boardPanel = engine.CreateObject("Board", &panel);
    eng::Object& area = Node(boardPanel, "BoardArea", {0, 0}, {100, 100}, {0, 0});
    GBlock& principal = area.AddBehaviour<GBlock>();
    // The grid fills the whole area, so that units and cells share one pitch; the board's
    // rim lies just outside it.
    AddImage(Fill(area, "Back", -kBoardRim, -kBoardRim, -kBoardRim, -kBoardRim), "board",
             s::kBoard);
    // Second child of the area. Another child added before RestoredPieces would shift that
    // container from third place and break the restore.
    eng::Object& cells = Fill(area, "Cells");
    // Pieces rebuilt from a save pass through here for a moment; they are not to be seen. The
    // restore finds this container as the area's third child.
    eng::Object& restored = Fill(area, "RestoredPieces");
    restored.AddBehaviour<eng::DisplayGroup>().alpha = 0;
    AddImage(Fill(area, "Frame", -kBoardRim, -kBoardRim, -kBoardRim, -kBoardRim), "board_frame",
             s::kBoard);
    GMatrix& board = boardPanel.AddBehaviour<GMatrix>();
    board.mColumn = 8;
    board.mRow = 8;
    board.paddingX = 0;
    board.paddingY = 0;
    board.blockPrincipal = eng::Ref<GBlock>(principal);
    board._parentCells = eng::Ref<eng::Object>(cells);
    // Not one of the four templates registered above, so "cell" has to come from another
    // registration.
    board._generatorCell = engine.templates().Get("cell");
    // Sized last, so the board lays itself out from the size change.
    boardPanel.set_pivot({0, 0});
    // The anchors tie the panel to all four edges of its parent. With a parent 1920 units high it
    // runs from y 470 to 1590, which is 1120 units.
    boardPanel.SetAnchors({0, 0}, {1, 1}, {0, kBoardBottom}, {0, -kBoardTop});
    return board;
}

// Both boxes have their pivot at the lower left, so the offsets are corners. The tray covers x 30
// to 810 and y 150 to 450, the storage slot x 830 to 1060 and y 170 to 430, which leaves 20 units
// between them.
void BuildTray(GMatrix& board, eng::Object& panel) {
    eng::Object& tray = Anchored(panel, "Tray", {0, 0}, {30, 150}, {780, 300}, {0, 0});
    GShapCreator& creator = tray.AddBehaviour<GShapCreator>();
    creator.rect = eng::Ref<eng::Object>(tray);
    eng::Object& slot = Anchored(panel, "Storage", {0, 0}, {830, 170}, {230, 260}, {0, 0});
    AddImage(slot, "storage", s::kTextDim);
    eng::Object& highlight = Fill(slot, "WillPark");
    AddImage(highlight, "cell_hint", s::kAccent);
    highlight.SetActive(false);
    GShapStorage& storage = slot.AddBehaviour<GShapStorage>();
    storage.rect = eng::Ref<eng::Object>(slot);
    storage.margin = 40;
    storage.highlight = eng::Ref<eng::Object>(highlight);
    // The board gets its references here, which is why it has to exist before the tray.
    board.shapCreator = eng::Ref<GShapCreator>(creator);
    board.shapStorage = eng::Ref<GShapStorage>(storage);
}

// Keyboard play on the board, and its help line in the gap between the board and the tray.
void BuildKeyPlay(GMatrix& board, eng::Object& panel) {
    // Sits on the same object as GMatrix.
    KeyPlay& keys = board.gameObject().AddBehaviour<KeyPlay>();
    eng::Label& help = HudLabel(panel, "KeysHelp", {0.5f, 0}, {0, 487}, {1060, 72},
                                "1 2 3 pick \u00b7 4 or S the parked one \u00b7 arrows move "
                                "\u00b7 T rotate mode\n"
                                "R turns \u00b7 Enter or Space drops \u00b7 P parks \u00b7 Esc "
                                "puts back",
                                29, s::kText);
    // Hides the label's own object. KeyPlay lives on the board's object, so it stays active and
    // can reach the line through helpLine.
    help.gameObject().SetActive(false);
    keys.helpLine = eng::Ref<eng::Label>(help);
}

}  // namespace

// Templates are registered first, because the lookups below need them. The InGame behaviour comes
// next, since the builders write into its fields, and GameUI receives it last, when those fields
// are filled.
void BuildInGamePanel(eng::Engine& engine, SceneRefs& refs) {
    RegisterHudTemplates(engine);
    eng::Object& panel = Fill(*refs.canvas, "InGame");
    // Labels the HUD places by local position (the combo at (0, 500)) are centred on it.
    panel.set_pivot({0.5f, 0.5f});
    // Fill stretched the panel with its pivot at the lower left. Setting the anchors again lays it
    // over the whole canvas with the new pivot.
    panel.SetAnchors({0, 0}, {1, 1}, {0, 0}, {0, 0});
    InGame& hud = panel.AddBehaviour<InGame>();
    hud.chest = engine.templates().Get("chest");
    hud.scoreCombo = engine.templates().Get("scoreCombo");
    hud.combo = engine.templates().Get("combo");
    hud.coin = engine.templates().Get("coin");
    BuildTopBar(hud, refs);
    BuildGauge(hud);
    GMatrix& board = BuildBoard(engine, panel);
    BuildTray(board, panel);
    BuildKeyPlay(board, panel);
    refs.ui->inGameUI = eng::Ref<InGame>(hud);
}

}  // namespace app
