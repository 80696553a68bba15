#pragma once
#include "app/SceneRefs.h"
#include "platform/Engine.h"

namespace app {

struct SceneOptions;

void BuildInGamePanel(eng::Engine& engine, SceneRefs& refs);
void BuildStartPanel(SceneRefs& refs);
void BuildEndPanel(SceneRefs& refs);
// The leaderboard screen, with its trophy buttons on the start and end screens.
void BuildBoardsPanel(SceneRefs& refs);
void BuildNoticePanels(SceneRefs& refs);
// The settings' name field and what it says about the name, centred at height y on the card.
void BuildNameField(eng::Object& card, float y);
void BuildSystems(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);
// The reward popup's controls on its notice panel.
void BuildRewardPopUp(eng::Object& panel, SceneRefs& refs);
// The ad scheduler's references, the stub templates and, when the scene has ads, the house
// ads and the three network adapters. After the systems, so its ads draw over everything.
void BuildAds(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);
// The debug panel, on a layer of its own over everything (ads included).
void BuildDebugPanel(eng::Object& layer, GameUI& ui, const SceneOptions& options);

}  // namespace app
