#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Synthesised clips rendered once, at build time, into files of the build tree, so that a
// launch reads them instead of making them again: mono 16-bit little-endian samples, one file
// a clip and sample rate ("Background-44100.s16"). Whatever is wrong with a file (missing,
// not a regular file, an odd or too large size) makes the reader answer nothing, and the clip
// is synthesised as before.
namespace rendered {

inline constexpr double kLongestSeconds = 60;

std::string FileName(const std::string& clip, int sampleRate);
std::string Encode(const std::vector<float>& samples);
// Samples in [-1, 1], or nothing when the bytes are not a clip of at most kLongestSeconds.
std::optional<std::vector<float>> Decode(std::string_view bytes, int sampleRate);
std::optional<std::vector<float>> Read(const std::string& dir, const std::string& clip,
                                       int sampleRate);

}  // namespace rendered

}  // namespace eng
