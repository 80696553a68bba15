#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/art/SpriteSketch.h"

namespace art {

// The colour-blind aid's marks: a symbol over a block ("unit", "unit_grey", "unit_high"), so
// that every piece colour also has a shape of its own. A marked block's sprite is named
// "<block>+<mark>", "unit_high+ring" for one. The marks are dark on the block's face: what
// tells them apart is their shape and their lightness, which every kind of colour vision keeps.
const std::vector<std::string>& UnitMarkNames();
bool IsUnitMark(std::string_view mark);
void PaintUnitMark(SpriteSketch& sk, std::string_view mark);

}  // namespace art
