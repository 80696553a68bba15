#pragma once
#include "platform/art/SpriteSketch.h"

namespace art {

// The catalogue's small pictures and glyphs, each painted into a square frame at the centre
// of the item (see SpriteArt.h for how the item colour acts on them).
void PaintArrows(SpriteSketch& sk);
void PaintReplay(SpriteSketch& sk);
void PaintPause(SpriteSketch& sk);
void PaintPlay(SpriteSketch& sk);
void PaintHome(SpriteSketch& sk);
void PaintGear(SpriteSketch& sk);
void PaintEye(SpriteSketch& sk);
void PaintStar(SpriteSketch& sk);
void PaintCoin(SpriteSketch& sk);
void PaintKey(SpriteSketch& sk);
void PaintTrophy(SpriteSketch& sk);
void PaintChest(SpriteSketch& sk);
void PaintChestOpen(SpriteSketch& sk);
void PaintParticle(SpriteSketch& sk);

}  // namespace art
