#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/services/FaultPlan.h"
#include "platform/services/OnlineServices.h"

namespace eng::services {

// The services a run of the game uses: the embedded leaderboard kept in `dataDir`, behind
// the fault plan when one is given.
std::unique_ptr<OnlineServices> OpenDefaultServices(const std::filesystem::path& dataDir,
                                                    const std::optional<FaultPlan>& faults,
                                                    Post post);

}  // namespace eng::services
