/*
 * Makes type names readable and throws NotFound with a message naming what was missing.
 */
#include "platform/Handle.h"

#include <cxxabi.h>

#include <cstdlib>

namespace eng {

std::string ReadableTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free. If it fails, the raw name
    // is returned.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? readable.get() : type.name();
}

void ThrowEmptyReference(const std::type_info& type) {
    throw NotFound("empty reference to " + ReadableTypeName(type));
}

void ThrowNotFound(std::string_view what) {
    throw NotFound("not found: " + std::string(what));
}

}  // namespace eng
