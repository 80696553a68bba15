#pragma once
#include <memory>
#include <vector>

// An integer matrix: width x, height y, element (i, j) = column i from the left, row j from
// the bottom, stored at i + j * x. 0 is empty, anything else occupied.
//
// The storage behaves like a reference-typed array: copies of an Int2dArray share it, so a
// write through one holder shows through all of them. Clone() makes an independent copy.
class Int2dArray {
  public:
    int x = 0, y = 0;
    std::shared_ptr<std::vector<int>> m;

    Int2dArray();
    Int2dArray(int width, int height);
    // Shares the given storage as is: no copy and no test of its length.
    Int2dArray(int width, int height, std::shared_ptr<std::vector<int>> elements);

    int length() const { return x * y; }
    int rows() const { return y; }
    int cols() const { return x; }

    // A position outside the storage throws std::out_of_range; (i, j) only tests the flat
    // position, not each index against its own dimension.
    int& operator[](int p);
    int operator[](int p) const;
    int& operator()(int i, int j) { return (*this)[i + j * x]; }
    int operator()(int i, int j) const { return (*this)[i + j * x]; }

    Int2dArray Clone() const;
    bool operator==(const Int2dArray& other) const;

    // A new array holding the given one turned a quarter turn clockwise (row 0 at the bottom).
    static Int2dArray RotateMatrix(const Int2dArray& array2d);
    // How many further quarter-turn orientations differ from the given one: 0, 1 or 3.
    static int NumberOfRotate(const Int2dArray& array2d);
    // Whether the shape equals itself turned a half turn.
    static bool IsSymmetric(const Int2dArray& mat);

  private:
    static bool ColsRotate(const Int2dArray& a);
    static bool RowsRotate(const Int2dArray& a);
};
