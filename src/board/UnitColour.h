#pragma once
#include <cmath>
#include <cstdint>

#include "platform/Math.h"

// A unit's colour as the rules keep it (0xRRGGBB) and as the scene draws it, both ways; eight
// bits a channel, so the two agree exactly on every colour the game uses.
struct UnitColour {
    static eng::Color Of(std::uint32_t rgb) {
        return eng::Color::Rgb(static_cast<int>(rgb >> 16 & 0xff),
                               static_cast<int>(rgb >> 8 & 0xff), static_cast<int>(rgb & 0xff));
    }
    static std::uint32_t RgbOf(eng::Color colour) {
        auto channel = [](float v) {
            return static_cast<std::uint32_t>(std::lround(eng::Clamp01(v) * 255));
        };
        return channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
    }
};
