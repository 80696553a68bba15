// blockpuzzle-leaderboard: the game's shared leaderboard over HTTP.
#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Service.h"

namespace {

// glibc's malloc gives every thread an arena of its own (up to eight a core) and a cache of
// seven freed blocks of each small size. With a worker thread per connection the resident
// size then climbs for many minutes while those fill: two arenas and one block a size keep it
// flat, at little cost in speed. glibc reads these settings only when a program starts, so
// the server starts itself once more with them, unless whoever started it chose its own.
constexpr const char* kMallocTunables = "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=1";

void StartWithMallocTunables(char** argv) {
    if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
    // The program's own file by its name, so that it keeps its name in the process list.
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || setenv("GLIBC_TUNABLES", kMallocTunables, 1) != 0) return;
    execv(self.c_str(), argv);
    unsetenv("GLIBC_TUNABLES");  // not restarted: runs on with the defaults
}

}  // namespace

int main(int argc, char** argv) {
    StartWithMallocTunables(argv);
    lb::Settings settings;
    std::string error =
        lb::ParseSettings(std::vector<std::string>(argv + 1, argv + argc), settings);
    if (!error.empty()) {
        std::fprintf(stderr, "blockpuzzle-leaderboard: %s\n\n%s", error.c_str(),
                     lb::Usage().c_str());
        return 2;
    }
    if (settings.help) {
        std::printf("%s", lb::Usage().c_str());
        return 0;
    }
    // SIGTERM and SIGINT are taken by one thread, before any other exists, so that a stop
    // runs outside a signal handler and lets the requests in progress finish.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        lb::Service service(settings);
        int port = service.Bind();
        if (port < 0) {
            std::fprintf(stderr, "blockpuzzle-leaderboard: cannot listen on %s:%d\n",
                         settings.host.c_str(), settings.port);
            return 1;
        }
        std::printf("listening on %s:%d (store: %s)\n", settings.host.c_str(), port,
                    service.store().Kind().c_str());
        std::fflush(stdout);
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            service.Stop();
        });
        bool served = service.Run();
        pthread_kill(stopper.native_handle(), SIGTERM);  // releases it when Run ended alone
        stopper.join();
        std::fprintf(stderr, "blockpuzzle-leaderboard: stopped\n");
        return served ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blockpuzzle-leaderboard: %s\n", e.what());
        return 1;
    }
}
