#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rules {

// A piece's layout: up to 5 × 5 unit squares. Cell (i, j) is column i from the left and row j
// from the bottom, held in bit i + j * width, so fitting and merging are a few bit operations.
class Shape {
  public:
    static constexpr int kMaxSide = 5;

    constexpr Shape() = default;
    // Rows as they look on screen, the top one first, '#' for a unit. Nothing for a drawing
    // that is empty, ragged or larger than kMaxSide.
    static bool FromRows(std::initializer_list<std::string_view> rowsTopDown, Shape& out);

    // From its cells' bits (bit i + j * width); nothing for a layout that is empty or larger
    // than kMaxSide.
    static bool FromBits(int width, int height, std::uint32_t bits, Shape& out);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t bits() const { return bits_; }
    bool At(int i, int j) const { return (bits_ >> (i + j * width_)) & 1u; }
    int Units() const;

    // A quarter turn clockwise on screen: cell (c, r) moves to column r, row width - 1 - c.
    Shape Turned() const;
    Shape Turned(int quarterTurns) const;
    // How many further quarter turns give a layout other than this one before the turns come
    // round again: 0 (a square), 1 (a bar) or 3 (an L).
    int TurnCycle() const;

    bool operator==(const Shape&) const = default;
    std::string Drawing() const;  // the rows top down, '#' and '.', separated by '/'

  private:
    std::int8_t width_ = 0;
    std::int8_t height_ = 0;
    std::uint32_t bits_ = 0;
};

}  // namespace rules
