/*
 * Renders strings to white textures and keeps them by size, weight, alignment and text. Get does
 * the lookup, and on a miss sets up one of the two shared fonts through Font and renders with it;
 * EndFrame, called once per frame, ages the entries and advances frame_. Without a regular font
 * Get returns null for every text.
 */
#include "platform/sdl/TextCache.h"

#include <algorithm>

#include "platform/Log.h"

namespace sdl {

namespace {

FontPtr OpenFont(const std::string& path) {
    if (path.empty()) return nullptr;
    FontPtr font(TTF_OpenFont(path.c_str(), 32));
    if (!font) eng::Log::Error("Cannot open the font " + path + ": " + TTF_GetError());
    if (font) TTF_SetFontHinting(font.get(), TTF_HINTING_LIGHT);
    return font;
}

int WrappedAlign(eng::TextAlign align) {
    switch (align) {
        case eng::TextAlign::Left:
            return TTF_WRAPPED_ALIGN_LEFT;
        case eng::TextAlign::Right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case eng::TextAlign::Center:
            break;
    }
    return TTF_WRAPPED_ALIGN_CENTER;
}

}  // namespace

TextCache::TextCache(SDL_Renderer* renderer, const FontFiles& fonts) : renderer_(renderer) {
    if (!TTF_WasInit()) {
        eng::Log::Error("Text needs SDL_ttf to be initialised first");
        return;
    }
    regular_ = OpenFont(fonts.regular);
    bold_ = OpenFont(fonts.bold);
    // Without a bold file the regular one is opened a second time, since the style is set on the
    // font object and would otherwise turn regular text bold too.
    if (regular_ && !bold_) {
        bold_ = OpenFont(fonts.regular);
        if (bold_) TTF_SetFontStyle(bold_.get(), TTF_STYLE_BOLD);
    }
}

// Size and alignment are state of the shared font, so they are set again before each rendering.
// Bold falls back to the regular font.
TTF_Font* TextCache::Font(bool bold, int pixelSize, eng::TextAlign align) {
    TTF_Font* font = bold && bold_ ? bold_.get() : regular_.get();
    if (!font) return nullptr;
    TTF_SetFontSize(font, pixelSize);
    TTF_SetFontWrappedAlign(font, WrappedAlign(align));
    return font;
}

const TextCache::Entry* TextCache::Get(const std::string& text, int pixelSize, bool bold,
                                       eng::TextAlign align) {
    if (text.empty() || !regular_) return nullptr;
    // Clamped before the key is built, so sizes 700 and 600 share one entry.
    pixelSize = std::clamp(pixelSize, 1, kLargestSize);
    // The text goes last, after the bar, so whatever characters it holds cannot be confused with
    // the fields before it.
    std::string key = std::to_string(pixelSize) + (bold ? "b" : "r") +
                      std::to_string(static_cast<int>(align)) + '|' + text;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        Entry entry;
        TTF_Font* font = Font(bold, pixelSize, align);
        // A wrap width of 0 breaks lines only at newlines in the text.
        SurfacePtr surface(
            TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), {255, 255, 255, 255}, 0));
        if (surface) entry.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
        if (entry.texture) {
            entry.width = surface->w;
            entry.height = surface->h;
            SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        } else {
            // Kept empty, so a text that cannot be drawn is reported once, not every frame.
            eng::Log::Error("Cannot render the text '" + text + "': " + SDL_GetError());
        }
        it = entries_.emplace(key, std::move(entry)).first;
    }
    it->second.lastUsed = frame_;
    return it->second.texture ? &it->second : nullptr;
}

void TextCache::EndFrame() {
    std::erase_if(entries_,
                  [&](const auto& e) { return e.second.lastUsed + kKeepFrames < frame_; });
    ++frame_;
}

}  // namespace sdl
