// A board as the leaderboard server answers it, as the leaderboard screen shows it: whatever
// is read is a bounded list of rows in their ranges, every name one a name may be (anything
// else shows as a player number), and the screen's list made of it holds each player once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/BoardAnswers.h"
#include "ui/BoardList.h"

using eng::services::BoardAnswers;
using eng::services::BoardRow;

namespace {

void CheckRow(const BoardRow& row) {
    if (!BoardAnswers::ValidName(row.name) || row.rank < 1 || row.score < 0) std::abort();
    if (row.playerId.empty() || row.playerId.size() > 64) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json body =
        nlohmann::json::parse(reinterpret_cast<const char*>(data),
                              reinterpret_cast<const char*>(data) + size, nullptr, false);
    const auto view = BoardAnswers::Board(body);
    if (!view) return 0;
    if (view->rows.size() > BoardAnswers::kMostRows || view->period.size() > 16) std::abort();
    for (const BoardRow& row : view->rows) CheckRow(row);
    if (view->me) CheckRow(*view->me);
    const auto listed = ListRows(view->rows, view->rows, view->me ? view->me->playerId : "");
    std::set<std::string> seen;
    for (const ListedRow& row : listed) {
        if (row.kind == ListedRow::Kind::Player && !seen.insert(row.row.playerId).second)
            std::abort();
    }
    if (listed.size() > 2 * view->rows.size()) std::abort();
    return 0;
}
