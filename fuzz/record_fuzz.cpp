// A round's record, as the game reads it back from its store, the replay from a file and a
// server from a client: a text that reads plays back through the rules without fault, and
// writes back to a record that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/Record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rules::Catalogue& pieces = rules::Catalogue::Standard();
    std::string why;
    const std::optional<rules::Record> record = rules::Record::Parse(text, pieces, why);
    if (!record) return 0;
    const std::optional<rules::Record> again = rules::Record::Parse(record->Text(), pieces, why);
    if (!again || !(*again == *record)) std::abort();
    const rules::Replay replay = rules::PlayBack(*record, pieces);
    if (replay.made > record->moves.size()) std::abort();
    if (replay.round.score() > rules::Round::kMaxScore) std::abort();
    return 0;
}
