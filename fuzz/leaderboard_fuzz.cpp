// The embedded leaderboard's file: whatever parses must come back the same through the
// stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/services/LeaderboardFile.h"

using eng::services::LeaderboardData;
using eng::services::LeaderboardFile;

namespace {
bool Same(const LeaderboardData& a, const LeaderboardData& b) {
    return a.playerId == b.playerId && a.environments == b.environments;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = LeaderboardFile::Parse(text);
    if (!parsed) return 0;
    auto again = LeaderboardFile::Parse(LeaderboardFile::Serialize(*parsed));
    if (!again || !Same(*again, *parsed)) std::abort();
    return 0;
}
