#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/LineFile.h"
#include "rules/Record.h"

// The records of finished rounds, rounds.jsonl in the data directory: one record a line, the
// last rounds and the best ones kept, the rest dropped. Read once, when first needed; each
// change is written whole in the background.
class RoundsFile {
  public:
    static constexpr const char* kName = "rounds.jsonl";
    static constexpr std::size_t kLast = 100;
    static constexpr std::size_t kBest = 10;

    explicit RoundsFile(eng::Engine& engine);

    // A finished round: it replaces the kept record of the same round (a bonus claimed
    // later, the score counted at the end screen) or comes after the others.
    void Keep(const rules::Record& finished);
    const std::vector<rules::Record>& records() const { return records_; }

  private:
    void Trim();

    eng::LineFile file_;
    std::vector<rules::Record> records_;  // oldest first
};
