#pragma once
#include <optional>
#include <string>
#include <vector>

#include "board/Int2dArray.h"
#include "platform/Math.h"

// The board text kept under "BoardState": one digit per cell, 0 empty and 1 filled, column by
// column from column 0, each column from row 0 (the bottom) upward; the cell in column i,
// row j is character i * rows + j.
class BoardText {
  public:
    static std::string Of(const Int2dArray& cells, int columns, int rows);
    // The filled cells of a stored text, in text order; nothing, with the reason, when the
    // text is not one of a board of columns x rows (its length, a character other than 0
    // and 1).
    static std::optional<std::vector<eng::Vec2Int>> FilledCells(const std::string& text,
                                                                int columns, int rows,
                                                                std::string& why);
};
