#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"

// The colour-blind aid: while it is on (GameManager::ColourAid, stored as "colourAid"), each
// colour of the piece catalogue also shows as a mark of its own on every unit of that colour,
// on the board, in the tray, in the storage slot and in the drop preview.
class ColourMarks {
  public:
    // The catalogue's colours in the order its pieces first bring them, and the mark of each.
    static const std::vector<std::uint32_t>& Colours();
    static const std::vector<std::string>& Marks();
    // The mark of a colour; one outside the catalogue takes the mark of its nearest colour.
    static const std::string& MarkOf(eng::Color colour);
    // Brings every unit in the scene, hidden ones too, to the aid's setting.
    static void ShowAll(eng::Engine& engine);
};
