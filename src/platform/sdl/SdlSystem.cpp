/*
 * Starts SDL, then SDL_ttf, then SDL_image, and stops at the first failure with its message in
 * error_. The destructor shuts down in reverse order only what did start.
 */
#include "platform/sdl/SdlSystem.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

namespace sdl {

SdlSystem::SdlSystem(Uint32 subsystems) {
    sdl_ = SDL_Init(subsystems) == 0;
    if (!sdl_) {
        error_ = SDL_GetError();
        return;
    }
    ttf_ = TTF_Init() == 0;
    if (!ttf_) {
        error_ = std::string("SDL_ttf: ") + TTF_GetError();
        return;
    }
    image_ = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    if (!image_) error_ = std::string("SDL_image: ") + IMG_GetError();
}

SdlSystem::~SdlSystem() {
    if (image_) IMG_Quit();
    if (ttf_) TTF_Quit();
    if (sdl_) SDL_Quit();
}

}  // namespace sdl
