/*
 * Puts the whole game scene together in one pass, from fresh class state to the moment everything
 * wakes. BuildScene creates the canvas, then lets each builder add its part, with SceneRefs
 * carrying references from earlier builders to later ones, which makes their order matter.
 * Behaviours added between BeginConstruction and EndConstruction stay asleep, so their fields can
 * be filled in after they are added.
 */
#include "app/Scene.h"

#include "ads/ADManager.h"
#include "app/AutoPlayer.h"
#include "app/Catalogue.h"
#include "app/ReplayPlayer.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/ShapOfNumber.h"
#include "platform/Engine.h"
#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"

namespace app {

void ResetGameStatics() {
    GameManager::ResetClassState();
    ShapOfNumber::Forget();
    GShap::gShapOnDragPosition = {};
    OnlineLeaderBoard::OnServicesReady.Clear();
}

void BuildScene(eng::Engine& engine, const SceneOptions& options) {
    ResetGameStatics();
    RegisterTemplates(engine);
    // Every behaviour wakes once the whole scene and its references are in place.
    engine.BeginConstruction();
    SceneRefs refs;
    eng::Object& canvas = engine.CreateObject("Canvas");
    canvas.set_pivot({0, 0});
    canvas.SetSize(engine.canvasSize());  // 1080 x 1920, or taller on a tall screen
    canvas.set_localPosition({0, 0, 0});
    refs.canvas = &canvas;
    kit::AddImage(kit::Fill(canvas, "Background"), "background", style::kBackground);

    eng::Object& uiObject = kit::Fill(canvas, "UI");
    refs.ui = &uiObject.AddBehaviour<GameUI>();
    BuildInGamePanel(engine, refs);
    BuildEndPanel(refs);
    BuildStartPanel(refs);
    // Needs the start and end panels, since it puts a trophy button on each.
    BuildBoardsPanel(refs);
    BuildNoticePanels(refs);
    BuildSystems(engine, refs, options);
    // Looks up the ADManager in the engine and links refs.sliderScript and refs.rewardPopUp to it,
    // so those must be set by now.
    BuildAds(engine, refs, options);
    eng::Object& debugLayer = engine.CreateObject("DebugLayer");  // last: drawn over everything
    debugLayer.set_pivot({0, 0});
    debugLayer.SetSize(engine.canvasSize());
    debugLayer.set_localPosition({0, 0, 0});
    BuildDebugPanel(debugLayer, *refs.ui, options);
    // A replay wins over autoplay, so that only one of them drives the pointer.
    if (options.replay) {
        engine.CreateObject("ReplayPlayer").AddBehaviour<ReplayPlayer>().record = *options.replay;
    } else if (options.autoplay) {
        engine.CreateObject("AutoPlayer").AddBehaviour<AutoPlayer>().movesLeft =
            options.autoplayMoves;
    }
    engine.EndConstruction();
}

}  // namespace app
