// A rendered clip's file, as a launch reads it: any bytes decode to samples in [-1, 1] or to
// nothing, and what decodes comes back the same through the stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/RenderedClips.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto samples = eng::rendered::Decode(bytes, 8000);
    if (!samples) return 0;
    if (samples->size() * 2 != size) std::abort();
    for (float s : *samples) {
        if (!(s >= -1.0f && s <= 1.0f)) std::abort();
    }
    const auto again = eng::rendered::Decode(eng::rendered::Encode(*samples), 8000);
    if (!again || *again != *samples) std::abort();
    return 0;
}
