/*
 * Reads preferences text in two stages and writes single members back. Read drives a Scanner that
 * only finds where each name and value stop, then hands each slice to the JSON parser, so a syntax
 * error stays within its slice. Decode turns a value's slice into a typed value or a reason, and
 * Read files the outcome under values or unreadable. The scanner's position moves only forward,
 * and each step starts where the previous one stopped.
 */
#include "platform/PrefsText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace eng {

namespace {

using nlohmann::json;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the object's text, one member at a time, without looking into the values: a member
// broken inside ends at the first ',' or '}' outside its strings and brackets.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    // White space is skipped even when the answer is false; only a match consumes the character
    // itself.
    bool Take(char c) {
        SkipSpace();
        if (Peek() != c) return false;
        ++at_;
        return true;
    }

    // A string from its opening quote to its closing one, escapes and all; nothing when the
    // text ends first.
    std::optional<std::string_view> String() {
        const std::size_t start = at_;
        for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
            // The character after a backslash is passed over, so in "a\"b" the middle quote does
            // not end the string.
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '"') {
                at_ = i + 1;
                return text_.substr(start, at_ - start);
            }
        }
        // Using up the rest makes the Value call that follows in Read report the member as cut
        // short.
        at_ = text_.size();
        return std::nullopt;
    }

    // A value's text, up to the ',' or '}' that ends it in the object, and how deep its
    // brackets go; nothing when the text ends first.
    std::optional<std::string_view> Value(int& deepest) {
        SkipSpace();
        const std::size_t start = at_;
        int depth = 0;
        deepest = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                // String leaves the position past the closing quote, hence no step forward here;
                // commas and brackets inside quotes never reach the tests below.
                if (!String()) return std::nullopt;
                continue;
            }
            if (c == '{' || c == '[') {
                // {"int": 120} gives 1 and {"int": [[1]]} gives 3. Kinds of bracket are not
                // matched up here; the parser refuses a mix such as [}.
                deepest = std::max(deepest, ++depth);
            } else if (c == '}' || c == ']') {
                // At depth 0 a closing bracket is not the value's own, so it is left for Read.
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++at_;
        }
        if (at_ >= text_.size()) return std::nullopt;
        std::size_t end = at_;
        while (end > start && IsSpace(text_[end - 1])) --end;
        return text_.substr(start, end - start);
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<PrefsValue> IntOf(const json& v) {
    if (!v.is_number_integer()) return std::nullopt;  // 1.5, or past 64 bits (read as a float)
    // The parser stores integers without a minus sign as unsigned, so 3000000000 is refused here
    // and -3000000000 by the signed test below.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(i);
}

std::optional<PrefsValue> FloatOf(const json& v) {
    // Whole numbers are accepted too: {"float": 3} gives 3.0f. A number such as 1e39 is refused
    // before the cast.
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
}

// A member's value, {"int": 120} and the like; nothing, with why, when it is not one.
std::optional<PrefsValue> Decode(std::string_view text, int deepest, std::string& why) {
    // Checked before parsing, so the parser never builds a deeply nested value; depth 8 passes and
    // 9 is refused.
    if (deepest > PrefsText::kDeepest) {
        why = "is nested " + std::to_string(deepest) + " deep";
        return std::nullopt;
    }
    const json v = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded()) {
        why = "is not valid JSON";
        return std::nullopt;
    }
    if (!v.is_object() || v.size() != 1) {
        why = "is not an object naming one type";
        return std::nullopt;
    }
    const std::string& type = v.begin().key();
    const json& value = v.begin().value();
    std::optional<PrefsValue> out;
    if ((type == "int" || type == "float") && value.is_number()) {
        out = type == "int" ? IntOf(value) : FloatOf(value);
        if (!out) why = "does not fit its type";
    } else if (type == "text" && value.is_string()) {
        out = value.get<std::string>();
    } else if (type == "int" || type == "float" || type == "text") {
        why = "holds a " + std::string(value.type_name()) + " as its " + type;
    } else {
        why = "is of an unknown type";
    }
    return out;
}

std::string Quoted(const std::string& text) {
    // Invalid UTF-8 is written as the replacement character, where the default handler would
    // throw. Other non-ASCII text stays unescaped.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<PrefsText> PrefsText::Read(std::string_view text) {
    Scanner scan(text);
    if (!scan.Take('{')) return std::nullopt;
    PrefsText out;
    std::set<std::string> named;
    if (scan.Take('}')) {
        scan.SkipSpace();
        if (!scan.AtEnd()) out.unreadable.push_back({"", "text follows the object's end"});
        return out;
    }
    for (;;) {
        scan.SkipSpace();
        std::string key;
        std::string why;
        std::optional<std::string_view> name;
        if (scan.Peek() == '"') name = scan.String();
        if (name) {
            const json decoded = json::parse(*name, nullptr, false);
            if (decoded.is_string()) {
                key = decoded.get<std::string>();
            } else {
                why = "has a name that is not a JSON string";
            }
        } else {
            why = "has no name";
        }
        if (name && !scan.Take(':')) why = "has no ':' after its name";
        int deepest = 0;
        // Scanned even when the name is bad or the ':' missing: this brings the position to the
        // next separator, so the following member can still be read.
        const std::optional<std::string_view> value = scan.Value(deepest);
        if (!value) {
            out.unreadable.push_back({key, "is cut short: the text ends inside it"});
            return out;
        }
        std::optional<PrefsValue> decoded;
        if (why.empty()) decoded = Decode(*value, deepest, why);
        if (decoded && !named.insert(key).second) {
            decoded.reset();
            why = "is given again (the first one counts)";
        }
        if (decoded) {
            out.values.emplace(key, std::move(*decoded));
        } else {
            // An unreadable member claims its name too: in {"a": 5, "a": {"int": 1}} the second is
            // refused as a repeat, and "a" gets no value.
            named.insert(key);
            out.unreadable.push_back({key, why});
        }
        if (scan.Take(',')) continue;
        if (!scan.Take('}')) {
            out.unreadable.push_back({"", "is cut short: the text ends inside it"});
            return out;
        }
        break;
    }
    scan.SkipSpace();
    if (!scan.AtEnd()) out.unreadable.push_back({"", "text follows the object's end"});
    return out;
}

std::string PrefsText::Member(const std::string& key, const PrefsValue& value) {
    std::string out = Quoted(key);
    if (auto* i = std::get_if<int>(&value)) {
        out += ": {\"int\": " + std::to_string(*i) + "}";
    } else if (auto* f = std::get_if<float>(&value)) {
        // JSON has no NaN or infinity: the library would write null, which Decode refuses, so 0.0
        // goes out instead. Widening to double is exact, so reading back gives the same float.
        const double d = std::isfinite(*f) ? static_cast<double>(*f) : 0.0;
        out += ": {\"float\": " + json(d).dump() + "}";
    } else {
        out += ": {\"text\": " + Quoted(std::get<std::string>(value)) + "}";
    }
    return out;
}

}  // namespace eng
