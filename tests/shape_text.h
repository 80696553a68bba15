#pragma once
#include <cstring>
#include <initializer_list>

#include "board/Int2dArray.h"

// A shape drawn as it looks on screen: the first text is the top row, '1' occupied.
inline Int2dArray Shape(std::initializer_list<const char*> rowsTopDown) {
    const int height = static_cast<int>(rowsTopDown.size());
    const int width = static_cast<int>(std::strlen(*rowsTopDown.begin()));
    Int2dArray a(width, height);
    int row = height - 1;
    for (const char* text : rowsTopDown) {
        for (int i = 0; i < width; ++i) a(i, row) = text[i] == '1' ? 1 : 0;
        --row;
    }
    return a;
}
