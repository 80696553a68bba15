#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/ads/AdTypes.h"
#include "rules/Record.h"

namespace eng {
class Engine;
}

namespace app {

struct SceneOptions {
    bool debug = false;
    bool autoplay = false;                   // the built-in player plays
    std::optional<long long> autoplayMoves;  // and stops moving after this many moves
    // Recordings by sound name ("Background", "lineWin", "setUnit"); missing ones stay silent.
    std::map<std::string, std::shared_ptr<const eng::AudioClip>> clips;
    // The house ads that serve the three ad networks; none: the scene has no ad networks.
    std::optional<eng::ads::HouseAdSettings> ads;
    // A recorded round that the scene plays back instead of a player.
    std::optional<rules::Record> replay;
};

// Builds the game's scene in the engine: the canvas, its objects and the templates.
void BuildScene(eng::Engine& engine, const SceneOptions& options = {});

// The class state of every part of the game back to a fresh start (one scene per engine).
void ResetGameStatics();

}  // namespace app
