// The leaderboard server's configuration: command-line words (split at NUL bytes), the same
// words as environment variables, and the Redis address. A password never shows in a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RedisUrl.h"
#include "Settings.h"

// Feeds one input to both parsers: its pieces go to ParseSettings as arguments and as a variable
// table, then the unsplit text goes to RedisUrl::Parse. The settings parse only has to finish, as
// its outcome is not checked; an accepted address must also pass the checks below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    // The <= keeps empty words: "a\0" gives "a" and "", and empty input gives one empty word.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::map<std::string, std::string> variables;
    // Words pair up as name and value; an odd last word is left out, and a repeated name keeps its
    // later value.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        variables[lb::EnvironmentName(words[i])] = words[i + 1];
    }
    lb::Settings settings;
    lb::ParseSettings(words, settings, [&](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    });
    std::string why;
    auto url = lb::RedisUrl::Parse(text, why);
    if (url) {
        if (url->port < 1 || url->port > 65535) std::abort();
        // A short password may also occur by chance elsewhere in the address, so finding it aborts
        // only when the mask is missing too.
        if (!url->password.empty() && url->Redacted().find(url->password) != std::string::npos &&
            url->Redacted().find(":***@") == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
