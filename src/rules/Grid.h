#pragma once
#include <array>
#include <cstdint>

#include "rules/Shape.h"

namespace rules {

// The board: width × height cells (at most 64), each empty or filled with a unit's colour.
// Cell (i, j) is column i from the left and row j from the bottom, held in bit i + j * width.
class Grid {
  public:
    static constexpr int kMaxCells = 64;

    struct Place {
        int x = 0, y = 0;
        bool operator==(const Place&) const = default;
    };
    // Where a shape fits: no place, exactly one, or two and more (the search stops at the
    // second). `place` is the last one found, columns outer and rows inner.
    struct Search {
        int count = 0;
        Place place;
    };
    struct Lines {
        std::uint32_t columns = 0;  // bit c: column c is full
        std::uint32_t rows = 0;     // bit r: row r is full
        std::uint64_t cells = 0;    // every cell of those lines
        int Count() const;
    };

    Grid() : Grid(8, 8) {}
    Grid(int width, int height);
    static bool Allowed(int width, int height) {
        return width >= 1 && height >= 1 && width <= 32 && height <= 32 &&
               width * height <= kMaxCells;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int cellCount() const { return width_ * height_; }
    std::uint64_t filled() const { return filled_; }
    bool Filled(int i, int j) const { return (filled_ >> Bit(i, j)) & 1u; }
    // The colour of a filled cell (0xRRGGBB).
    std::uint32_t Colour(int i, int j) const {
        return colour_[static_cast<std::size_t>(Bit(i, j))];
    }
    int Bit(int i, int j) const { return i + j * width_; }

    // Whether the shape, its cell (0, 0) on cell (x, y), lies inside and covers no filled cell.
    bool Fits(const Shape& shape, int x, int y) const;
    Search Find(const Shape& shape) const;
    bool FitsAnywhere(const Shape& shape) const;
    // The cells the shape covers at (x, y); the caller has checked that it lies inside.
    std::uint64_t Footprint(const Shape& shape, int x, int y) const;

    // Fills the cells with one colour.
    void Fill(std::uint64_t cells, std::uint32_t colour);
    void Set(int i, int j, bool filled, std::uint32_t colour = 0);
    // Every full column and row, found before anything is cleared.
    Lines FullLines() const;
    void Clear(std::uint64_t cells);

    bool operator==(const Grid& other) const;

  private:
    std::uint64_t ColumnMask(int c) const;
    std::uint64_t RowMask(int r) const;

    int width_;
    int height_;
    std::uint64_t filled_ = 0;
    std::array<std::uint32_t, kMaxCells> colour_{};
};

}  // namespace rules
