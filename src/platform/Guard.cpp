#include "platform/Guard.h"

#include <exception>
#include <string>

#include "platform/Behaviour.h"
#include "platform/Log.h"
#include "platform/Object.h"

namespace eng {

namespace {

std::string Reason() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

void LogFailure(std::string_view call, std::string_view detail,
                const Behaviour* behaviour) noexcept {
    try {
        std::string text(call);
        if (!detail.empty()) text.append(" ").append(detail);
        text += " failed";
        // A behaviour being destroyed still has its object until the end of the frame.
        if (behaviour) {
            text += " on " + behaviour->gameObject().name() + " (" +
                    ReadableTypeName(typeid(*behaviour)) + ")";
        }
        text += ": " + Reason();
        Log::Error(text);
    } catch (...) {
        // Nothing is left to report with (out of memory): the frame goes on all the same.
    }
}

}  // namespace eng
