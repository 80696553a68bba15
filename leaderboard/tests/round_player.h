#pragma once
#include <cstdint>
#include <optional>

#include "rules/Record.h"

namespace lbtest {

// Rounds played on the rules model by a simple player, as the game would record them: each
// piece onto the place that completes the most lines (the first such place, or with `last`
// the last one, so that two players on one deal score apart), parking a piece when none fits.
class RoundPlayer {
  public:
    explicit RoundPlayer(bool last = false) : last_(last) {}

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
    std::optional<rules::Move> BestDrop(const rules::Round& round) const {
        std::optional<rules::Move> best;
        int bestLines = -1;
        for (int from = 0; from < rules::Move::kFirstLoose; ++from) {
            const rules::Piece* piece = round.PieceAt(from);
            if (!piece) continue;
            const rules::Shape& shape = round.ShapeOf(*piece);
            for (int x = 0; x + shape.width() <= round.grid().width(); ++x) {
                for (int y = 0; y + shape.height() <= round.grid().height(); ++y) {
                    if (!round.grid().Fits(shape, x, y)) continue;
                    rules::Grid after = round.grid();
                    after.Fill(after.Footprint(shape, x, y), 0);
                    const int lines = after.FullLines().Count();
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
};

}  // namespace lbtest
