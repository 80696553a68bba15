#pragma once
#include "platform/DrawList.h"
#include "platform/art/CanvasMapping.h"

namespace art {

// The picture over the whole canvas that every backend draws first, under the items.
inline eng::DrawItem BackdropItem(float canvasHeight = CanvasMapping::kCanvasHeight) {
    eng::DrawItem backdrop;
    backdrop.sprite = "backdrop";
    backdrop.center = {CanvasMapping::kCanvasWidth / 2, canvasHeight / 2};
    backdrop.size = {CanvasMapping::kCanvasWidth, canvasHeight};
    return backdrop;
}

// Each item that shows (not all but transparent), in drawing order, to `sprite` or `text`.
template <class SpriteDraw, class TextDraw>
void ForEachShown(const eng::DrawList& list, SpriteDraw&& sprite, TextDraw&& text) {
    for (const eng::DrawItem& item : list.items) {
        if (item.color.a <= 0.002f) continue;
        if (item.kind == eng::DrawItem::Kind::Text) {
            text(item);
        } else {
            sprite(item);
        }
    }
}

}  // namespace art
