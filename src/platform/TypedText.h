#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

// What a text field keeps of text from outside (typed keys, an editor of the platform's own):
// whole UTF-8 characters that print, with control characters, line breaks and bytes that
// are not UTF-8 left out, and at most `most` characters. Text longer than kMostTypedBytes is
// not read past.
std::string PrintableText(std::string_view text, std::size_t most);

// The characters (code points) of valid UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

inline constexpr std::size_t kMostTypedBytes = 4096;

}  // namespace eng
