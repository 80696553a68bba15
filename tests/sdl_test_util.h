#pragma once
// Helpers for the desktop backend's tests: an offscreen software renderer, pixel reads,
// scratch directories and running the program binary.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sdl/SdlHandles.h"

extern char** environ;

namespace sdltest {

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
    int Brightness() const { return r + g + b; }
    int DistanceTo(const Pixel& o) const {
        return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b);
    }
};

// A pixel of any surface, in its own format.
inline Pixel At(SDL_Surface* s, int x, int y) {
    SDL_LockSurface(s);
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    Uint8 r, g, b, a;
    SDL_GetRGBA(value, s->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

// Mean colour distance between two same-sized surfaces over a rectangle.
inline double MeanDistance(SDL_Surface* a, SDL_Surface* b, SDL_Rect area) {
    double sum = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) sum += At(a, x, y).DistanceTo(At(b, x, y));
    }
    return sum / (area.w * area.h);
}

// How many different colours a grid of samples, `step` pixels apart, finds: a rendered
// screen has many, a blank or failed one a handful.
inline size_t DistinctColours(SDL_Surface* s, int step) {
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < s->h; y += step) {
        for (int x = 0; x < s->w; x += step) {
            Pixel p = At(s, x, y);
            colours.insert({p.r, p.g, p.b});
        }
    }
    return colours.size();
}

// A fresh directory for one test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("bp_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(getpid());
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& file) const { return (path_ / file).string(); }

  private:
    std::filesystem::path path_;
};

// Runs the program with arguments and environment changes (an empty value removes the
// variable); standard error goes to `errFile` when given. Returns the exit status.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& errFile = {}, const std::string& outFile = {}) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (!env.count(key)) envStrings.push_back(entry);
    }
    for (const auto& [key, value] : env) {
        if (!value.empty()) envStrings.push_back(key + "=" + value);
    }
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStrings) argv.push_back(a.data());
    for (auto& e : envStrings) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!errFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sdltest
