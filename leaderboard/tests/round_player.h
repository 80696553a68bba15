#pragma once
#include <cstdint>
#include <optional>

#include "rules/Record.h"

namespace lbtest {

// Rounds played on the rules model by a simple player, as the game would record them: each
// piece onto the place that completes the most lines (the first such place, or with `last`
// the last one, so that two players on one deal score apart), parking a piece when none fits.
// A careful player also keeps the board smooth, and so plays long rounds.
class RoundPlayer {
  public:
    explicit RoundPlayer(bool last = false, bool careful = false)
        : last_(last), careful_(careful) {}

    rules::Record Play(std::uint64_t seed, int rotations = 0) const {
        rules::Record record;
        record.start = {seed, 0, rotations, false};
        rules::Round round = record.Begin(rules::Catalogue::Standard());
        std::int64_t ms = 0;
        while (!round.over() && record.moves.size() < 5000) {
            std::optional<rules::Move> move = BestDrop(round);
            if (!move && !round.parked()) {
                for (int k = 0; k < 3 && !move; ++k) {
                    if (round.tray(k)) move = rules::Move::ParkFrom(k);
                }
            }
            if (!move || !round.Apply(*move).ok()) break;
            record.moves.push_back({ms += 600, *move});
        }
        record.score = round.score();
        return record;
    }

  private:
    // Edges between a filled and an empty cell, the board's edge counting as filled.
    static int Roughness(const rules::Grid& grid) {
        auto filled = [&](int i, int j) {
            return i < 0 || j < 0 || i >= grid.width() || j >= grid.height() || grid.Filled(i, j);
        };
        int edges = 0;
        for (int i = -1; i < grid.width(); ++i) {
            for (int j = -1; j < grid.height(); ++j) {
                edges += filled(i, j) != filled(i + 1, j);
                edges += filled(i, j) != filled(i, j + 1);
            }
        }
        return edges;
    }

    std::optional<rules::Move> BestDrop(const rules::Round& round) const {
        std::optional<rules::Move> best;
        int bestLines = -1000000;
        for (int from = 0; from < rules::Move::kFirstLoose; ++from) {
            const rules::Piece* piece = round.PieceAt(from);
            if (!piece) continue;
            const rules::Shape& shape = round.ShapeOf(*piece);
            for (int x = 0; x + shape.width() <= round.grid().width(); ++x) {
                for (int y = 0; y + shape.height() <= round.grid().height(); ++y) {
                    if (!round.grid().Fits(shape, x, y)) continue;
                    rules::Grid after = round.grid();
                    after.Fill(after.Footprint(shape, x, y), 0);
                    const rules::Grid::Lines full = after.FullLines();
                    int lines = full.Count();
                    if (careful_) {
                        after.Clear(full.cells);
                        lines = lines * 100 - Roughness(after);
                    }
                    if (lines > bestLines || (last_ && lines == bestLines)) {
                        bestLines = lines;
                        best = rules::Move::PlaceAt(from, 0, x, y);
                    }
                }
            }
        }
        return best;
    }

    bool last_;
    bool careful_;
};

}  // namespace lbtest
