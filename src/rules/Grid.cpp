/*
 * Holds the board as one 64-bit set of filled cells beside an array of colours, so that fitting a
 * shape and finding full lines come down to shifts and masks. Shapes become masks through
 * Footprint, which the searches compute once and then shift. Fill and Clear are where both the set
 * and the colours change, which keeps the two in step.
 */
#include "rules/Grid.h"

#include <bit>
#include <stdexcept>

namespace rules {

// A cell where a full column and a full row cross belongs to both counted lines but is one bit in
// cells.
int Grid::Lines::Count() const {
    return std::popcount(columns) + std::popcount(rows);
}

Grid::Grid(int width, int height) : width_(width), height_(height) {
    if (!Allowed(width, height)) throw std::invalid_argument("a board of more than 64 cells");
}

std::uint64_t Grid::Footprint(const Shape& shape, int x, int y) const {
    std::uint64_t cells = 0;
    for (int j = 0; j < shape.height(); ++j) {
        for (int i = 0; i < shape.width(); ++i) {
            if (shape.At(i, j)) cells |= std::uint64_t{1} << Bit(x + i, y + j);
        }
    }
    return cells;
}

bool Grid::Fits(const Shape& shape, int x, int y) const {
    // The bounds come first: outside them Footprint would give bits of other rows or shift out of
    // range.
    if (x < 0 || y < 0 || x + shape.width() > width_ || y + shape.height() > height_) return false;
    return (Footprint(shape, x, y) & filled_) == 0;
}

Grid::Search Grid::Find(const Shape& shape) const {
    Search found;
    // A shape larger than the board has to leave before Footprint, whose bits would wrap into
    // other rows.
    if (shape.width() > width_ || shape.height() > height_) return found;
    // The footprint at (0, 0) moves one bit per column and one row's width per row.
    const std::uint64_t origin = Footprint(shape, 0, 0);
    for (int x = 0; x + shape.width() <= width_; ++x) {
        for (int y = 0; y + shape.height() <= height_; ++y) {
            // On a board 8 wide, place (2, 3) is a shift of 2 + 3 * 8 = 26. The loop bounds keep
            // the shape inside, so no bit slips into the next row.
            if (((origin << Bit(x, y)) & filled_) != 0) continue;
            found.place = {x, y};
            if (++found.count == 2) return found;
        }
    }
    return found;
}

bool Grid::FitsAnywhere(const Shape& shape) const {
    if (shape.width() > width_ || shape.height() > height_) return false;
    const std::uint64_t origin = Footprint(shape, 0, 0);
    for (int x = 0; x + shape.width() <= width_; ++x) {
        for (int y = 0; y + shape.height() <= height_; ++y) {
            if (((origin << Bit(x, y)) & filled_) == 0) return true;
        }
    }
    return false;
}

void Grid::Fill(std::uint64_t cells, std::uint32_t colour) {
    filled_ |= cells;
    while (cells != 0) {
        const int bit = std::countr_zero(cells);
        colour_[static_cast<std::size_t>(bit)] = colour;
        // Drops the lowest set bit: cells 0b1100 colour bit 2, then 0b1000 colours bit 3, then the
        // loop ends.
        cells &= cells - 1;
    }
}

void Grid::Set(int i, int j, bool filled, std::uint32_t colour) {
    const std::uint64_t cell = std::uint64_t{1} << Bit(i, j);
    if (filled) {
        Fill(cell, colour);
    } else {
        Clear(cell);
    }
}

std::uint64_t Grid::ColumnMask(int c) const {
    std::uint64_t mask = 0;
    for (int r = 0; r < height_; ++r) mask |= std::uint64_t{1} << Bit(c, r);
    return mask;
}

std::uint64_t Grid::RowMask(int r) const {
    const std::uint64_t row = width_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width_) - 1;
    // With a width of 8, row 2 is 0xff << 16, bits 16 to 23.
    return row << (r * width_);
}

Grid::Lines Grid::FullLines() const {
    Lines lines;
    // Each column's cells are the first column's moved over (asked for every place a piece may go).
    const std::uint64_t firstColumn = ColumnMask(0);
    for (int c = 0; c < width_; ++c) {
        const std::uint64_t mask = firstColumn << c;
        if ((filled_ & mask) == mask) {
            // Allowed limits both sides to 32, so each column or row number has its bit in these
            // 32-bit sets.
            lines.columns |= 1u << c;
            lines.cells |= mask;
        }
    }
    for (int r = 0; r < height_; ++r) {
        const std::uint64_t mask = RowMask(r);
        if ((filled_ & mask) == mask) {
            lines.rows |= 1u << r;
            lines.cells |= mask;
        }
    }
    return lines;
}

void Grid::Clear(std::uint64_t cells) {
    filled_ &= ~cells;
    while (cells != 0) {
        colour_[static_cast<std::size_t>(std::countr_zero(cells))] = 0;
        cells &= cells - 1;
    }
}

bool Grid::operator==(const Grid& other) const {
    if (width_ != other.width_ || height_ != other.height_ || filled_ != other.filled_)
        return false;
    // Only the colours of filled cells count, and they are compared only once the filled sets are
    // known to be equal.
    for (int bit = 0; bit < cellCount(); ++bit) {
        if ((filled_ >> bit & 1u) &&
            colour_[static_cast<std::size_t>(bit)] != other.colour_[static_cast<std::size_t>(bit)])
            return false;
    }
    return true;
}

}  // namespace rules
