#pragma once
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The answers of the busiest routes written as text, byte for byte what nlohmann::json dumps
// for the same document (its keys in order), without building a tree of nodes for each.
namespace lb::json_text {

inline void AppendNumber(std::string& out, std::int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Quoted and escaped. Ids are plain ASCII; anything else is left to the library's escaping.
inline void AppendString(std::string& out, std::string_view text) {
    bool plain = true;
    for (unsigned char c : text) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    if (!plain) {
        out += nlohmann::json(text).dump();
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// {"playerId":ID,"rank":N,"score":N}
inline void AppendEntry(std::string& out, std::string_view playerId, std::int64_t rank,
                        std::int64_t score) {
    out += "{\"playerId\":";
    AppendString(out, playerId);
    out += ",\"rank\":";
    AppendNumber(out, rank);
    out += ",\"score\":";
    AppendNumber(out, score);
    out += '}';
}

}  // namespace lb::json_text
