// The analytics file's reader: whole lines of events, and the piece a kill left after the
// last line break. Events written back read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Analytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string torn;
    auto events = eng::FileAnalytics::Parse(text, torn);
    if (!events) return 0;
    std::string written;
    for (const auto& e : *events) written += eng::FileAnalytics::Line(e.name, e.values) + "\n";
    std::string none;
    auto again = eng::FileAnalytics::Parse(written, none);
    if (!again || *again != *events || !none.empty()) std::abort();
    return 0;
}
