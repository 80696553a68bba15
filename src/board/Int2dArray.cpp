/*
 * Stores a grid of ints in one flat vector behind a shared pointer, with its width in x and height
 * in y. Element access is bounds-checked and throws. The rotation functions build a quarter-turned
 * grid and work out how many turns a shape needs.
 */
#include "board/Int2dArray.h"

#include <stdexcept>
#include <string>

namespace {
std::shared_ptr<std::vector<int>> Zeros(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("Int2dArray with a negative size " + std::to_string(width) +
                                    "x" + std::to_string(height));
    }
    // The cast comes before the product, so it is computed in size_t and not in int.
    return std::make_shared<std::vector<int>>(static_cast<size_t>(width) * height, 0);
}

[[noreturn]] void OutOfRange(int p, size_t size) {
    throw std::out_of_range("Int2dArray position " + std::to_string(p) + " outside " +
                            std::to_string(size) + " elements");
}
}  // namespace

Int2dArray::Int2dArray() : m(Zeros(0, 0)) {}

Int2dArray::Int2dArray(int width, int height) : x(width), y(height), m(Zeros(width, height)) {}

// Takes the given vector without copying it: writes show up for its other holders. Clone gives
// separate storage.
Int2dArray::Int2dArray(int width, int height, std::shared_ptr<std::vector<int>> elements)
    : x(width), y(height), m(elements ? std::move(elements) : Zeros(0, 0)) {}

int& Int2dArray::operator[](int p) {
    if (!m || p < 0 || static_cast<size_t>(p) >= m->size()) OutOfRange(p, m ? m->size() : 0);
    return (*m)[static_cast<size_t>(p)];
}

int Int2dArray::operator[](int p) const {
    if (!m || p < 0 || static_cast<size_t>(p) >= m->size()) OutOfRange(p, m ? m->size() : 0);
    return (*m)[static_cast<size_t>(p)];
}

Int2dArray Int2dArray::Clone() const {
    auto copy = m ? std::make_shared<std::vector<int>>(*m) : Zeros(0, 0);
    return Int2dArray(x, y, std::move(copy));
}

bool Int2dArray::operator==(const Int2dArray& other) const {
    if (x != other.x || y != other.y) return false;
    if (m == other.m) return true;
    if (!m || !other.m) return false;
    return *m == *other.m;
}

// Width and height swap. A 3 by 2 grid becomes 2 by 3: source cell (2, 0) lands on (0, 0), and (0,
// 0) on (0, 2).
Int2dArray Int2dArray::RotateMatrix(const Int2dArray& array2d) {
    Int2dArray result(array2d.y, array2d.x);
    for (int i = 0; i < array2d.y; ++i) {
        for (int j = 0; j < array2d.x; ++j) result(i, j) = array2d(array2d.x - 1 - j, i);
    }
    return result;
}

// True when mirroring along x changes the grid; an odd middle column is its own mirror and is
// skipped.
bool Int2dArray::ColsRotate(const Int2dArray& a) {
    for (int j = 0; j < a.y; ++j) {
        for (int i = 0; i < a.x / 2; ++i) {
            if (a(i, j) != a(a.x - 1 - i, j)) return true;
        }
    }
    return false;
}

bool Int2dArray::RowsRotate(const Int2dArray& a) {
    for (int i = 0; i < a.x; ++i) {
        for (int j = 0; j < a.y / 2; ++j) {
            if (a(i, j) != a(i, a.y - 1 - j)) return true;
        }
    }
    return false;
}

// A shape that a half turn changes gets 3, as an L does. Otherwise a 3 by 1 bar gets 1 for its
// unequal sides, and a full 2 by 2 square gets 0.
int Int2dArray::NumberOfRotate(const Int2dArray& array2d) {
    bool mirrored = ColsRotate(array2d) || RowsRotate(array2d) || array2d.x != array2d.y;
    if (!IsSymmetric(array2d)) return 3;
    return mirrored ? 1 : 0;
}

// Symmetric here means unchanged by a half turn: in a 3 by 3 grid (0, 0) is compared with (2, 2).
// Half the rows suffice, since each comparison covers both cells.
bool Int2dArray::IsSymmetric(const Int2dArray& mat) {
    for (int i = 0; i < mat.x; ++i) {
        for (int j = 0; j < mat.y / 2; ++j) {
            if (mat(i, j) != mat(mat.x - 1 - i, mat.y - 1 - j)) return false;
        }
    }
    // With an odd height the middle row is its own partner: it must read the same reversed,
    // or a shape like a square with one notch in its middle row would pass as symmetric and
    // a piece would get too short a turn cycle.
    if (mat.y % 2 == 1) {
        int mid = mat.y / 2;
        for (int i = 0; i < mat.x / 2; ++i) {
            if (mat(i, mid) != mat(mat.x - 1 - i, mid)) return false;
        }
    }
    return true;
}
