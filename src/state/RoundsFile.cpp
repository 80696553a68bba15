/*
 * Holds the finished rounds in memory, oldest first, and mirrors them to a file. The constructor
 * loads the lines that parse; Keep then adds or replaces a record, trims the list and writes all
 * of it again. A line dropped on loading therefore stays in the file until the next Keep.
 */
#include "state/RoundsFile.h"

#include <algorithm>
#include <numeric>

#include "platform/Log.h"

namespace {
bool SameRound(const rules::Record& a, const rules::Record& b) {
    return a.start == b.start && a.from == b.from && a.width == b.width && a.height == b.height;
}
}  // namespace

RoundsFile::RoundsFile(eng::Engine& engine)
    : file_(engine.OpenStorage(kName), engine.completions()) {
    const std::vector<std::string> lines = file_.Read();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string why;
        std::optional<rules::Record> record =
            rules::Record::Parse(lines[n], rules::Catalogue::Standard(), why);
        // A score of 0 still counts as a score; only a record without one is dropped.
        if (record && record->score) {
            records_.push_back(std::move(*record));
        } else {
            eng::Log::Warning(std::string(kName) + ": line " + std::to_string(n + 1) +
                              " dropped (" + (record ? "no score" : why) + ")");
        }
    }
}

void RoundsFile::Keep(const rules::Record& finished) {
    // Only the newest record is compared, so an update has to arrive before another round is kept.
    if (!records_.empty() && SameRound(records_.back(), finished)) {
        records_.back() = finished;
    } else {
        records_.push_back(finished);
    }
    Trim();
    std::vector<std::string> lines;
    lines.reserve(records_.size());
    for (const rules::Record& record : records_) lines.push_back(record.Text());
    file_.Write(std::move(lines));
}

// The last kLast rounds, and before them the kBest best of the older ones.
void RoundsFile::Trim() {
    if (records_.size() <= kLast + kBest) return;
    const std::size_t older = records_.size() - kLast;
    std::vector<std::size_t> order(older);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort is stable, so of two equal scores the earlier round ranks first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return records_[a].score.value_or(0) > records_[b].score.value_or(0);
    });
    std::vector<bool> keep(older, false);
    for (std::size_t k = 0; k < kBest && k < order.size(); ++k) keep[order[k]] = true;
    std::vector<rules::Record> kept;
    for (std::size_t n = 0; n < records_.size(); ++n) {
        // With 111 records, older is 11: the ten best of those stay and one goes. keep has only
        // older entries, so n >= older must be tested first.
        if (n >= older || keep[n]) kept.push_back(std::move(records_[n]));
    }
    records_ = std::move(kept);
}
