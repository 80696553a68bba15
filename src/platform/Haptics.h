#pragma once
#include <string>

#include "platform/Log.h"

namespace eng {

// The device's vibration: initialise once, then short pulses.
class Haptics {
  public:
    virtual ~Haptics() = default;
    virtual void Initialize() = 0;
    virtual void Pulse() = 0;
    int pulses() const { return pulses_; }

  protected:
    int pulses_ = 0;
};

// Headless vibration: each pulse is logged and counted.
class LoggingHaptics : public Haptics {
  public:
    void Initialize() override { initialized_ = true; }
    void Pulse() override {
        ++pulses_;
        Log::Info("Haptic pulse");
    }
    bool initialized() const { return initialized_; }

  private:
    bool initialized_ = false;
};

}  // namespace eng
