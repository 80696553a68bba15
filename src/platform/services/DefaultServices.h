#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include <functional>

#include "platform/Completions.h"
#include "platform/DurableStorage.h"
#include "platform/services/FaultPlan.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/LeaderboardUrl.h"
#include "platform/services/OnlineServices.h"

namespace eng::services {

// The services a run of the game uses: the leaderboard server at `leaderboard` over the
// transport that `transport` makes when an address is given, otherwise the embedded
// leaderboard kept in `dataDir`; behind the fault plan when one is given. With an empty
// `dataDir` nothing is kept on disk; with `storage`, what the services keep (the embedded
// leaderboard, the server's player) is kept in the storages it makes, by file name.
using NamedStorage = std::function<std::unique_ptr<DurableStorage>(const std::string& name)>;
std::unique_ptr<OnlineServices> OpenDefaultServices(
    const std::filesystem::path& dataDir, const std::optional<FaultPlan>& faults,
    Completions& completions, const std::optional<LeaderboardUrl>& leaderboard = std::nullopt,
    const std::function<std::unique_ptr<HttpTransport>()>& transport = {},
    const NamedStorage& storage = {});

}  // namespace eng::services
