#pragma once
#include "platform/Haptics.h"
#include "platform/sdl/SdlHandles.h"

namespace sdl {

// Vibration on the desktop: a short rumble on the first game controller or haptic device
// that can rumble. Without one, pulses are counted and do nothing (said once in the log).
class SdlHaptics : public eng::Haptics {
  public:
    SdlHaptics() = default;
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    void Initialize() override;
    void Pulse() override;
    bool hasDevice() const { return controller_ || haptic_; }

    static constexpr Uint32 kPulseMilliseconds = 40;

  private:
    bool OpenController();
    bool OpenHaptic();

    bool initialized_ = false;
    bool subsystems_ = false;
    GameControllerPtr controller_;
    HapticPtr haptic_;
};

}  // namespace sdl
