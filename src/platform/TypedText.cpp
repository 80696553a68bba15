#include "platform/TypedText.h"

#include <algorithm>

namespace eng {

namespace {

bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed character at the start of `s` (shortest form, no surrogate,
// at most U+10FFFF) and its code point; 0 when it is not one.
std::size_t Decode(std::string_view s, char32_t& code) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    char32_t low = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, low = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!Continuation(c)) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Controls (C0, DEL, C1), the line and paragraph separators, and the byte order mark.
bool Prints(char32_t code) {
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    return code != 0x2028 && code != 0x2029 && code != 0xFEFF;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t most) {
    text = text.substr(0, std::min(text.size(), kMostTypedBytes));
    std::string kept;
    std::size_t characters = 0;
    while (!text.empty() && characters < most) {
        char32_t code = 0;
        const std::size_t length = Decode(text, code);
        if (length == 0) {
            text.remove_prefix(1);
            continue;
        }
        if (Prints(code)) {
            kept.append(text.substr(0, length));
            ++characters;
        }
        text.remove_prefix(length);
    }
    return kept;
}

std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return !Continuation(static_cast<unsigned char>(c));
    }));
}

}  // namespace eng
