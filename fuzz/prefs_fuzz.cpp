// The preferences file, as the store reads it at start-up: whatever it keeps must come back
// the same through the stored form, and a member before the damage is always kept, whatever
// follows it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "platform/Prefs.h"

namespace {

// What was read, written by a store and read again: the same values, nothing set aside.
void ExpectRoundTrip(const std::map<std::string, eng::Prefs::Value>& values) {
    eng::Prefs prefs;  // never opened: memory only
    for (const auto& [key, value] : values) {
        if (auto* i = std::get_if<int>(&value)) prefs.SetInt(key, *i);
        if (auto* f = std::get_if<float>(&value)) prefs.SetFloat(key, *f);
        if (auto* s = std::get_if<std::string>(&value)) prefs.SetString(key, *s);
    }
    std::vector<std::string> dropped;
    auto again = eng::Prefs::Parse(prefs.Serialize(), &dropped);
    if (!again || *again != values || !dropped.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = eng::Prefs::Parse(text)) ExpectRoundTrip(*parsed);

    // The same bytes as one member's value, after a well-formed member.
    const std::string spliced = R"({"first": {"int": 7}, "junk": )" + text + "}";
    auto kept = eng::Prefs::Parse(spliced);
    if (!kept) std::abort();
    auto first = kept->find("first");
    if (first == kept->end() || first->second != eng::Prefs::Value(7)) std::abort();
    ExpectRoundTrip(*kept);
    return 0;
}
