#include "platform/services/DefaultServices.h"

#include "platform/services/FaultyServices.h"
#include "platform/services/LocalServices.h"

namespace eng::services {

std::unique_ptr<OnlineServices> OpenDefaultServices(const std::filesystem::path& dataDir,
                                                    const std::optional<FaultPlan>& faults,
                                                    Post post) {
    auto local = std::make_unique<LocalServices>(post);
    local->Open(dataDir);
    if (!faults) return local;
    return std::make_unique<FaultyServices>(std::move(local), *faults, std::move(post));
}

}  // namespace eng::services
