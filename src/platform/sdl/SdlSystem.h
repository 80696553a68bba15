#pragma once
#include <SDL.h>

#include <string>

namespace sdl {

// SDL, SDL_ttf and SDL_image started for as long as this lives.
class SdlSystem {
  public:
    explicit SdlSystem(Uint32 subsystems);
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
    bool sdl_ = false;
    bool ttf_ = false;
    bool image_ = false;
};

}  // namespace sdl
