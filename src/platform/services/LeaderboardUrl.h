#pragma once
#include <optional>
#include <string>

namespace eng::services {

// The address of a leaderboard server: http or https, a host, an optional port and an optional
// path under which the server answers. `base` is what requests are built on, without a
// trailing slash ("http://127.0.0.1:8080").
struct LeaderboardUrl {
    std::string base;

    // Answers the address, or nothing with the reason in `why`.
    static std::optional<LeaderboardUrl> Parse(const std::string& text, std::string& why);
};

}  // namespace eng::services
