#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "app/Options.h"
#include "rules/Record.h"

namespace app {

// The rounds of a records file (rounds.jsonl), read as outside data: a regular file of at
// most a few megabytes, each line checked as a record where it is used.
class ReplayReport {
  public:
    static constexpr std::size_t kMaxFileBytes = 4 << 20;

    // Plays each chosen round back through the rules and prints one line for it, "round N:
    // score S after M moves" or "round N: move K refused: why"; the exit status: 0 when every
    // round plays back to the score the game counted for it.
    static int Print(const ReplayChoice& choice, std::FILE* out, std::FILE* err);
    // The one round the window plays back, or nothing with the reason.
    static std::optional<rules::Record> Choose(const ReplayChoice& choice, std::string& why);

  private:
    static std::optional<std::vector<std::string>> Lines(const std::string& file, std::string& why);
};

}  // namespace app
