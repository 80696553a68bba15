#include "platform/services/DefaultServices.h"

#include "platform/services/FaultyServices.h"
#include "platform/services/HttpServices.h"
#include "platform/services/LocalServices.h"

namespace eng::services {

std::unique_ptr<OnlineServices> OpenDefaultServices(
    const std::filesystem::path& dataDir, const std::optional<FaultPlan>& faults, Post post,
    const std::optional<LeaderboardUrl>& leaderboard,
    const std::function<std::unique_ptr<HttpTransport>()>& transport) {
    std::unique_ptr<OnlineServices> services;
    if (leaderboard && transport) {
        services = std::make_unique<HttpServices>(*leaderboard, transport(), dataDir, post);
    } else {
        auto local = std::make_unique<LocalServices>(post);
        if (!dataDir.empty()) local->Open(dataDir);
        services = std::move(local);
    }
    if (!faults) return services;
    return std::make_unique<FaultyServices>(std::move(services), *faults, std::move(post));
}

}  // namespace eng::services
