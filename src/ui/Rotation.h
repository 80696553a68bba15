#pragma once
#include "platform/Engine.h"

// Spins its object about its own axes at a constant rate, for as long as it exists.
class Rotation : public eng::Behaviour {
  public:
    eng::Vec3 rotation;  // degrees per second about the object's own x, y and z

  protected:
    void Update() override;
};
