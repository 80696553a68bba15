// blockpuzzle-leaderboard: the game's shared leaderboard over HTTP.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Admin.h"
#include "Service.h"
#include "SqliteStore.h"

namespace {

// Every connection is a descriptor: take all the system allows this process.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Raising the soft limit to the hard one needs no privilege. A failed call is ignored, and the
    // server runs with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Backup(const lb::Settings& settings) {
    const std::string sqlite = "sqlite:";
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    if (settings.store.rfind(sqlite, 0) != 0) {
        std::fprintf(stderr, "blockpuzzle-leaderboard: backup needs --store sqlite:FILE\n");
        return 2;
    }
    lb::SqliteStore::Backup(settings.store.substr(sqlite.size()), *settings.backupTo);
    std::printf("backed up to %s\n", settings.backupTo->c_str());
    return 0;
}

int Serve(const lb::Settings& settings) {
    RaiseDescriptorLimit();
    lb::Service service(settings);
    service.StopOnSignals();
    // Bound before the line below is printed, so that it shows the port in use even when port 0
    // left the choice to the system.
    int port = service.Bind();
    std::printf("listening on %s:%d (store: %s)\n", settings.host.c_str(), port,
                service.store().Kind().c_str());
    // Into a pipe or a file stdout is buffered, and Run blocks, so without the flush a waiting
    // parent would not see the port.
    std::fflush(stdout);
    service.log().Info(
        "listening",
        {{"host", settings.host}, {"port", std::int64_t{port}}, {"store", service.store().Kind()}});
    service.Run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    lb::Settings settings;
    std::string error = lb::ParseSettings(std::vector<std::string>(argv + 1, argv + argc), settings,
                                          lb::ProcessEnvironment);
    if (!error.empty()) {
        std::fprintf(stderr, "blockpuzzle-leaderboard: %s\n\n%s", error.c_str(),
                     lb::Usage().c_str());
        return 2;
    }
    if (settings.help) {
        std::printf("%s", lb::Usage().c_str());
        return 0;
    }
    // Writing to a connection its peer has closed then fails with an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
    try {
        if (settings.admin) return lb::RunAdmin(settings);
        return settings.backupTo ? Backup(settings) : Serve(settings);
    } catch (const std::exception& e) {
        // Status 1 is a run that failed; 2 is a command line that cannot be used.
        std::fprintf(stderr, "blockpuzzle-leaderboard: %s\n", e.what());
        return 1;
    }
}
