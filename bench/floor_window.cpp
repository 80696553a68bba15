// The floors the window figures are measured against: an SDL window of the game's default
// size and renderer, doing nothing else.
//   floor_window wait     shows one frame, then only waits for events
//   floor_window cached   presents one cached window-sized texture 60 times a second
// Prints how soon the first frame showed after the window was made, the way the game logs
// it, then runs until the window is closed (or SIGTERM, which SDL turns into a quit).
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

double Seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
}

bool Quit(const SDL_Event& e) {
    return e.type == SDL_QUIT;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cached = argc > 1 && std::strcmp(argv[1], "cached") == 0;
    if (argc < 2 || (!cached && std::strcmp(argv[1], "wait") != 0)) {
        std::fprintf(stderr, "usage: floor_window wait|cached\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    const double created = Seconds();
    SDL_Renderer* renderer =
        window
            ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
            : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 1;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Texture* picture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    SDL_SetRenderTarget(renderer, picture);
    SDL_SetRenderDrawColor(renderer, 24, 28, 48, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    std::printf("First frame shown %ld ms after the window was made\n",
                static_cast<long>((Seconds() - created) * 1000 + 0.5));
    std::fflush(stdout);

    SDL_Event e;
    long frames = 1;
    if (!cached) {
        while (SDL_WaitEvent(&e) && !Quit(e)) {
        }
    } else {
        const double period = 1.0 / 60;
        double due = Seconds() + period;
        for (bool running = true; running;) {
            for (;;) {
                int ms = static_cast<int>((due - Seconds()) * 1000);
                if (ms <= 0) break;
                if (SDL_WaitEventTimeout(&e, ms) && Quit(e)) running = false;
            }
            while (SDL_PollEvent(&e)) running = running && !Quit(e);
            SDL_RenderCopy(renderer, picture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            ++frames;
            due += period;
            if (due < Seconds()) due = Seconds() + period;
        }
    }
    std::printf("Frames %ld in %.1f s\n", frames, Seconds() - created);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
