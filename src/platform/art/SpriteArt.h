#pragma once
#include <string>
#include <vector>

#include "platform/art/SpriteSketch.h"

namespace art {

// The game's sprites, painted by code at the pixel size they are shown at.
//
// How the item colour acts: the block, button, shape and glyph sprites ("unit", "button",
// "circle", "gear", ...) are painted in white and greys, so the item colour gives their hue.
// The sprites that set the dark-blue look ("board", "cell", "panel", "slider_track",
// "input", "switch_on", ...) and the pictures ("coin", "chest", "trophy", "star", "key")
// carry their own colours: white shows them as designed, another colour tints them.
// "unit_grey" is the greyed look whatever the hue. The blocks also come marked with a symbol of
// the colour-blind aid ("unit+ring", see UnitMarks.h). Unknown names are rounded rectangles.

// Every name the catalogue paints, in catalogue order (the marked blocks aside).
const std::vector<std::string>& SpriteNames();
bool IsKnownSprite(const std::string& name);

// Smooth sprites (plain colour, gentle gradients) look the same painted small and scaled
// up: the longest side worth painting, or 0 for sprites painted at their full size.
int LargestWorthPainting(const std::string& name);

// The margin PaintSprite gives the sprite at that size, without painting it.
int MarginPixels(const std::string& name, int width, int height);

// The sprite at a size in pixels.
SpriteImage PaintSprite(const std::string& name, int width, int height);

}  // namespace art
