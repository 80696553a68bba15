// The preferences file, as the store reads it at start-up: whatever parses must come back
// the same through the stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = eng::Prefs::Parse(text);
    if (!parsed) return 0;
    eng::Prefs prefs;  // never opened: memory only
    for (const auto& [key, value] : *parsed) {
        if (auto* i = std::get_if<int>(&value)) prefs.SetInt(key, *i);
        if (auto* f = std::get_if<float>(&value)) prefs.SetFloat(key, *f);
        if (auto* s = std::get_if<std::string>(&value)) prefs.SetString(key, *s);
    }
    auto again = eng::Prefs::Parse(prefs.Serialize());
    if (!again || *again != *parsed) std::abort();
    return 0;
}
