/*
 * Builds small piece layouts packed into one 32-bit word, and turns, compares and prints them.
 * FromRows and FromBits check their input and write `out` only on success, so a refused layout
 * leaves the caller's shape as it was. The turning methods work on copies, and everything that
 * reads cells relies on bit i + j * width.
 */
#include "rules/Shape.h"

#include <bit>

namespace rules {

bool Shape::FromRows(std::initializer_list<std::string_view> rowsTopDown, Shape& out) {
    const int height = static_cast<int>(rowsTopDown.size());
    if (height < 1 || height > kMaxSide) return false;
    const int width = static_cast<int>(rowsTopDown.begin()->size());
    if (width < 1 || width > kMaxSide) return false;
    Shape s;
    s.width_ = static_cast<std::int8_t>(width);
    s.height_ = static_cast<std::int8_t>(height);
    // The first row given is the top one, so j starts at height - 1 and counts down to 0.
    int j = height - 1;
    for (std::string_view row : rowsTopDown) {
        if (static_cast<int>(row.size()) != width) return false;
        for (int i = 0; i < width; ++i) {
            if (row[static_cast<std::size_t>(i)] == '#') s.bits_ |= 1u << (i + j * width);
        }
        --j;
    }
    if (s.bits_ == 0) return false;
    out = s;
    return true;
}

bool Shape::FromBits(int width, int height, std::uint32_t bits, Shape& out) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    const int cells = width * height;
    // Refuses bits outside the rectangle: for 2 x 2, bits 16 >> 4 leaves 1. The cells < 32 test
    // keeps the shift within the word.
    if (bits == 0 || (cells < 32 && (bits >> cells) != 0)) return false;
    out.width_ = static_cast<std::int8_t>(width);
    out.height_ = static_cast<std::int8_t>(height);
    out.bits_ = bits;
    return true;
}

int Shape::Units() const {
    return std::popcount(bits_);
}

Shape Shape::Turned() const {
    Shape t;
    t.width_ = height_;
    t.height_ = width_;
    for (int c = 0; c < width_; ++c) {
        for (int r = 0; r < height_; ++r) {
            // The new width is the old height, so a 2 x 1 bar's cells (0, 0) and (1, 0) go to bits
            // 1 and 0.
            if (At(c, r)) t.bits_ |= 1u << (r + (width_ - 1 - c) * t.width_);
        }
    }
    return t;
}

Shape Shape::Turned(int quarterTurns) const {
    Shape s = *this;
    // Brings negative counts into 0 to 3: -1 becomes 3 turns.
    for (int k = 0; k < ((quarterTurns % 4) + 4) % 4; ++k) s = s.Turned();
    return s;
}

int Shape::TurnCycle() const {
    Shape s = Turned();
    int further = 0;
    while (!(s == *this) && further < 3) {
        ++further;
        s = s.Turned();
    }
    return further;
}

std::string Shape::Drawing() const {
    std::string out;
    for (int j = height_ - 1; j >= 0; --j) {
        for (int i = 0; i < width_; ++i) out += At(i, j) ? '#' : '.';
        if (j > 0) out += '/';
    }
    return out;
}

}  // namespace rules
