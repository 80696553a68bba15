#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

using PrefsValue = std::variant<int, float, std::string>;

// The preferences file's text: one JSON object whose members name their type,
//   {"bestScore": {"int": 120}, "Score": {"text": "..."}, "maxGauge": {"float": 1500.0}}
// read member by member, so that one member that cannot be read (broken inside, of another
// shape, a number that does not fit its type, a name given twice, nested past reason) costs
// only itself: the members around it are kept.
struct PrefsText {
    struct Unreadable {
        std::string key;  // as far as it could be read ("" when not even that)
        std::string why;
    };
    std::map<std::string, PrefsValue> values;
    std::vector<Unreadable> unreadable;

    static constexpr int kDeepest = 8;  // a member's nesting past this is not looked into

    // Nothing when the text is not an object at all.
    static std::optional<PrefsText> Read(std::string_view text);
    // One member as the store writes it: `"key": {"int": 120}` (no comma, no line break).
    static std::string Member(const std::string& key, const PrefsValue& value);
};

}  // namespace eng
