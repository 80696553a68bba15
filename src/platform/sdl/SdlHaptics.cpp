/*
 * Finds one device that can rumble and pulses it. The search runs once, at Initialize() or the
 * first Pulse(), and tries controllers before other haptic devices, so at most one of the two
 * handles is set.
 */
#include "platform/sdl/SdlHaptics.h"

#include <string>

namespace sdl {

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC;
}

SdlHaptics::~SdlHaptics() {
    // Left to the member destructors, the handles would close only after the subsystems had quit.
    controller_.reset();
    haptic_.reset();
    if (subsystems_) SDL_QuitSubSystem(kSubsystems);
}

void SdlHaptics::Initialize() {
    if (initialized_) return;
    // Set before the attempt, so a failed search is neither repeated nor logged at every pulse.
    initialized_ = true;
    subsystems_ = SDL_InitSubSystem(kSubsystems) == 0;
    if (subsystems_ && (OpenController() || OpenHaptic())) return;
    eng::Log::Info(std::string("No rumble device: vibration does nothing") +
                   (subsystems_ ? "" : std::string(" (") + SDL_GetError() + ")"));
}

bool SdlHaptics::OpenController() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        GameControllerPtr controller(SDL_GameControllerOpen(i));
        if (controller && SDL_GameControllerHasRumble(controller.get())) {
            eng::Log::Info(std::string("Vibration on ") + SDL_GameControllerName(controller.get()));
            controller_ = std::move(controller);
            return true;
        }
    }
    return false;
}

bool SdlHaptics::OpenHaptic() {
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
        HapticPtr haptic(SDL_HapticOpen(i));
        // SDL plays a rumble only after a successful RumbleInit; a device that fails is closed as
        // the loop moves on.
        if (haptic && SDL_HapticRumbleSupported(haptic.get()) == SDL_TRUE &&
            SDL_HapticRumbleInit(haptic.get()) == 0) {
            const char* name = SDL_HapticName(i);
            eng::Log::Info(std::string("Vibration on ") + (name ? name : "a haptic device"));
            haptic_ = std::move(haptic);
            return true;
        }
    }
    return false;
}

void SdlHaptics::Pulse() {
    Initialize();
    ++pulses_;
    if (controller_) {
        // Motor strengths run to 0xFFFF: about 0.375 for the low-frequency motor and 0.75 for the
        // high-frequency one.
        SDL_GameControllerRumble(controller_.get(), 0x6000, 0xC000, kPulseMilliseconds);
    } else if (haptic_) {
        SDL_HapticRumblePlay(haptic_.get(), 0.6f, kPulseMilliseconds);
    }
}

}  // namespace sdl
