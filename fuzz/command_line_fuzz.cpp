// The command line: the input is split into arguments at NUL bytes. Whatever it is, the
// parser answers an error or options, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    app::ParseResult result = app::ParseOptions(args);
    (void)result;
    return 0;
}
