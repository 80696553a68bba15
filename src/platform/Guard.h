#pragma once
#include <string_view>
#include <utility>

namespace eng {

class Behaviour;

// Logs the exception being handled as the failure of one call into game code: what was
// called, and on which object and behaviour (when there is one). Call it from a catch block.
void LogFailure(std::string_view call, std::string_view detail,
                const Behaviour* behaviour) noexcept;

// The engine's boundary around every call into game code: a failure ends that call, is
// logged with its names, and the frame goes on. Free on the happy path (no allocation).
template <class F>
void Guard(std::string_view call, const Behaviour* behaviour, F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        LogFailure(call, {}, behaviour);
    }
}

// The same for a named call (a delayed call's name).
template <class F>
void Guard(std::string_view call, std::string_view detail, const Behaviour* behaviour,
           F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        LogFailure(call, detail, behaviour);
    }
}

}  // namespace eng
