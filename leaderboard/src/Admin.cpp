/*
 * Hides, shows again or removes one player across the configured environments, as a single run
 * from the command line. RunAdmin works out the kept periods, opens a store on its own event loop,
 * starts Apply there and turns that loop by hand until the result is in. Apply asks the store
 * environment by environment and gathers the names where the player was known. That list decides
 * both the printed line and the exit status.
 */
#include "Admin.h"

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>

#include "Calendar.h"
#include "Clock.h"
#include "Store.h"

namespace lb {

namespace {

// The environments the player was found in.
asio::awaitable<std::vector<std::string>> Apply(Store& store, const Settings& settings,
                                                std::vector<Period> periods, std::int64_t nowMs) {
    const Settings::Admin& admin = *settings.admin;
    std::vector<std::string> found;
    for (const std::string& environment : settings.environments) {
        bool known = false;
        if (admin.action == "remove") {
            known = co_await store.RemovePlayer(environment, admin.player, settings.leaderboards,
                                                periods);
        } else {
            // Any action but "remove" comes here, and only "hide" passes true, so "unhide" passes
            // false.
            known = co_await store.SetHidden(environment, admin.player, admin.action == "hide",
                                             periods, nowMs);
        }
        if (known) found.push_back(environment);
    }
    co_return found;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

int RunAdmin(const Settings& settings) {
    const std::int64_t now = Clock(settings.nowMs).NowMs();
    std::vector<Period> periods;
    for (const BoardPeriod& b : KeptPeriods(now, settings.archiveDays)) {
        periods.push_back({b.Key(), b.DropAtMs(settings.archiveDays)});
    }
    asio::io_context loop;
    auto store = OpenStore(settings.store, {1, settings.storeTimeoutMs, {loop.get_executor()}});
    // Apply keeps references to the store and the settings, so this function must not leave before
    // the future is ready.
    auto done =
        asio::co_spawn(loop, Apply(*store, settings, std::move(periods), now), asio::use_future);
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) loop.run_one();
    // get() rethrows what Apply threw, so a store failure reaches the caller instead of being
    // printed as an unknown player.
    const std::vector<std::string> found = done.get();
    const Settings::Admin& admin = *settings.admin;
    if (found.empty()) {
        std::printf("no player %s in %s\n", admin.player.c_str(),
                    Joined(settings.environments).c_str());
        return 1;
    }
    const char* did = admin.action == "hide"     ? "hid"
                      : admin.action == "unhide" ? "showed again"
                                                 : "removed";
    std::printf("%s %s in %s\n", did, admin.player.c_str(), Joined(found).c_str());
    return 0;
}

}  // namespace lb
