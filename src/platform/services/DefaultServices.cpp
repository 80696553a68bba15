/*
 * Builds the services for a run: HttpServices when both an address and a transport maker are
 * given, otherwise LocalServices, and then wraps either in FaultyServices if there is a fault
 * plan.
 */
#include "platform/services/DefaultServices.h"

#include "platform/services/FaultyServices.h"
#include "platform/services/HttpServices.h"
#include "platform/services/LeaderboardFile.h"
#include "platform/services/LocalServices.h"

namespace eng::services {

std::unique_ptr<OnlineServices> OpenDefaultServices(
    const std::filesystem::path& dataDir, const std::optional<FaultPlan>& faults,
    Completions& completions, const std::optional<LeaderboardUrl>& leaderboard,
    const std::function<std::unique_ptr<HttpTransport>()>& transport, const NamedStorage& storage) {
    std::unique_ptr<OnlineServices> services;
    if (leaderboard && transport && storage) {
        services = std::make_unique<HttpServices>(
            *leaderboard, transport(), storage(HttpServices::kPlayerFileName), completions);
    } else if (leaderboard && transport) {
        services = std::make_unique<HttpServices>(*leaderboard, transport(), dataDir, completions);
    } else {
        // An address without a transport maker ends here too. With neither `storage` nor a
        // `dataDir`, Open is not called.
        auto local = std::make_unique<LocalServices>(completions);
        if (storage) {
            local->Open(storage(LeaderboardFile::kFileName));
        } else if (!dataDir.empty()) {
            local->Open(dataDir);
        }
        services = std::move(local);
    }
    if (!faults) return services;
    // Injected failures are posted to the same `completions` the inner services were given. It is
    // captured by reference, so it must outlive the returned object.
    return std::make_unique<FaultyServices>(
        std::move(services), *faults,
        [&completions](std::function<void()> work) { completions.Post(std::move(work)); });
}

}  // namespace eng::services
