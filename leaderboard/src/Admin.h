#pragma once
#include "Settings.h"

namespace lb {

// `blockpuzzle-leaderboard admin hide|unhide|remove PLAYER`: the player is taken off every
// board players see (or put back), or removed with everything of theirs, in every served
// environment where they are. Prints what it did; answers the exit status (1: no such player).
// Throws StoreError and std::invalid_argument as OpenStore does.
int RunAdmin(const Settings& settings);

}  // namespace lb
