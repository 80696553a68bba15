#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Handle.h"

// A grid of references to scene objects, addressed like Int2dArray: (i, j) = column i from
// the left, row j from the bottom, stored at i + j * x. It owns only its slots; the objects
// belong to the scene, and neither clearing nor dropping the grid destroys any of them.
template <class T>
class Array2D {
  public:
    int x = 0, y = 0;
    std::shared_ptr<std::vector<eng::Ref<T>>> m;

    Array2D() : m(std::make_shared<std::vector<eng::Ref<T>>>()) {}
    Array2D(int width, int height) : x(width), y(height), m(Slots(width, height)) {}
    // Shares the given storage as is: no copy and no test of its length.
    Array2D(int width, int height, std::shared_ptr<std::vector<eng::Ref<T>>> elements)
        : x(width), y(height), m(elements ? std::move(elements) : Slots(0, 0)) {}

    int length() const { return x * y; }
    int rows() const { return y; }
    int cols() const { return x; }

    // A position outside the storage throws std::out_of_range.
    eng::Ref<T>& operator[](int p) { return At(p); }
    const eng::Ref<T>& operator[](int p) const { return At(p); }
    eng::Ref<T>& operator()(int i, int j) { return At(i + j * x); }
    const eng::Ref<T>& operator()(int i, int j) const { return At(i + j * x); }

    // Fresh empty slots of the same size; the objects referred to before are left alone.
    void Clear() { m = Slots(x, y); }

  private:
    static std::shared_ptr<std::vector<eng::Ref<T>>> Slots(int width, int height) {
        if (width < 0 || height < 0) throw std::invalid_argument("Array2D with a negative size");
        return std::make_shared<std::vector<eng::Ref<T>>>(static_cast<size_t>(width) * height);
    }
    eng::Ref<T>& At(int p) const {
        if (!m || p < 0 || static_cast<size_t>(p) >= m->size()) {
            throw std::out_of_range("Array2D position " + std::to_string(p) + " outside " +
                                    std::to_string(m ? m->size() : 0) + " slots");
        }
        return (*m)[static_cast<size_t>(p)];
    }
};

class GCell;
class GUnit;

// The board's cells.
struct GCell2dArr : Array2D<GCell> {
    GCell2dArr() = default;
    GCell2dArr(int w, int h) : Array2D<GCell>(w, h) {}
};

// The unit squares of a block.
struct GUnit2dArr : Array2D<GUnit> {
    GUnit2dArr() = default;
    GUnit2dArr(int w, int h) : Array2D<GUnit>(w, h) {}
};
