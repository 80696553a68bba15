/*
 * Writes a board's cells as one text and turns such a text back into the coordinates of its filled
 * cells. Both directions walk the cells in the same order, so an index alone gives the place.
 */
#include "state/BoardText.h"

std::string BoardText::Of(const Int2dArray& cells, int columns, int rows) {
    std::string text;
    text.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) text += std::to_string(cells(i, j));
    }
    return text;
}

std::optional<std::vector<eng::Vec2Int>> BoardText::FilledCells(const std::string& text,
                                                                int columns, int rows,
                                                                std::string& why) {
    const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // The sign checks are needed beside the length: -2 by -3 wraps round to a cell count of 6, and
    // 0 by 0 would match an empty text.
    if (columns <= 0 || rows <= 0 || text.size() != cellCount) {
        why = std::to_string(text.size()) + " characters for a board of " +
              std::to_string(cellCount) + " cells";
        return std::nullopt;
    }
    if (const size_t bad = text.find_first_not_of("01"); bad != std::string::npos) {
        why = "character " + std::to_string(bad) + " is neither 0 nor 1";
        return std::nullopt;
    }
    std::vector<eng::Vec2Int> filled;
    for (size_t p = 0; p < text.size(); ++p) {
        if (text[p] != '1') continue;
        const int position = static_cast<int>(p);
        // With 10 rows, character 23 is column 2, row 3.
        filled.push_back({position / rows, position % rows});
    }
    return filled;
}
