#pragma once
// Online services for a leaderboard screen to read: the in-memory leaderboard (sign-in, the
// score the game reports and fetches) with boards of verified rounds answered from a table.
// Each board holds its rows (or a failure); the player's own row is the one with the
// signed-in id; a board not in the table is the device's own leaderboard's answer (it has no
// shared boards). Every board answer comes `delayFrames` frames after the call, through the
// engine's completions, as the HTTP client's do.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Completions.h"
#include "platform/services/LocalServices.h"

namespace boards {

using eng::services::BoardRow;
using eng::services::BoardView;
using eng::services::ServiceError;

struct Board {
    std::vector<BoardRow> rows;  // any order; given rank order
    std::string period;
    std::optional<ServiceError> error;        // the board cannot be read
    std::optional<ServiceError> aroundError;  // nor the player's neighbourhood
};

// `count` players with scores falling from `top` in steps of 7: ids "p1", "p2", ... by rank,
// names "Racer 1", "Racer 2", ...
inline std::vector<BoardRow> Players(int count, std::int64_t top = 100000) {
    std::vector<BoardRow> rows;
    for (int rank = 1; rank <= count; ++rank) {
        rows.push_back({"p" + std::to_string(rank), "Racer " + std::to_string(rank),
                        top - 7 * (rank - 1), rank});
    }
    return rows;
}

class TableServices : public eng::services::LocalServices {
  public:
    explicit TableServices(eng::Completions& completions)
        : LocalServices(completions), completions_(completions) {}

    std::map<std::string, Board> boards;
    int delayFrames = 1;
    // Frames the start-up takes; until it is done, boards are refused as by the HTTP client,
    // which has no address to read them from yet.
    int startUpFrames = 0;
    int reads = 0;                   // GetBoard calls
    std::vector<std::string> names;  // SetName calls

    void Initialize(const std::string& environment, eng::services::Done done) override {
        if (startUpFrames == 0) {
            initialised_ = true;
            return LocalServices::Initialize(environment, std::move(done));
        }
        completions_.Begin(startUpFrames).Post([this, environment, done] {
            LocalServices::Initialize(environment, [this, done](auto error) {
                initialised_ = !error;
                done(error);
            });
        });
    }

    void GetBoard(const std::string& board, int limit, eng::services::BoardDone done) override {
        ++reads;
        if (!initialised_) {
            return Later([done] {
                done(ServiceError{ServiceError::Kind::Request, "services not initialised"}, {});
            });
        }
        if (!boards.count(board)) return LocalServices::GetBoard(board, limit, std::move(done));
        const Board table = boards[board];
        Later([table, limit, done] {
            if (table.error) return done(table.error, {});
            BoardView view;
            view.rows = Ranked(table.rows);
            view.count = static_cast<std::int64_t>(view.rows.size());
            view.period = table.period;
            if (view.rows.size() > static_cast<std::size_t>(limit))
                view.rows.resize(static_cast<std::size_t>(limit));
            done(std::nullopt, view);
        });
    }

    void GetBoardAround(const std::string& board, int around,
                        eng::services::BoardDone done) override {
        if (!boards.count(board))
            return LocalServices::GetBoardAround(board, around, std::move(done));
        const Board table = boards[board];
        const std::string me = PlayerId();
        Later([table, around, me, done] {
            if (table.error || table.aroundError)
                return done(table.error ? table.error : table.aroundError, {});
            BoardView view;
            view.count = static_cast<std::int64_t>(table.rows.size());
            view.period = table.period;
            const auto rows = Ranked(table.rows);
            auto mine = std::find_if(rows.begin(), rows.end(),
                                     [&](const BoardRow& r) { return r.playerId == me; });
            if (mine == rows.end()) return done(std::nullopt, view);
            view.me = *mine;
            for (const BoardRow& r : rows) {
                if (r.rank >= mine->rank - around && r.rank <= mine->rank + around)
                    view.rows.push_back(r);
            }
            done(std::nullopt, view);
        });
    }

    void SetName(const std::string& name, eng::services::Done done) override {
        names.push_back(name);
        Later([done] { done(std::nullopt); });
    }

  private:
    static std::vector<BoardRow> Ranked(std::vector<BoardRow> rows) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BoardRow& a, const BoardRow& b) { return a.rank < b.rank; });
        return rows;
    }
    template <class F>
    void Later(F work) {
        completions_.Begin(delayFrames).Post(std::move(work));
    }

    eng::Completions& completions_;
    bool initialised_ = false;
};

}  // namespace boards
