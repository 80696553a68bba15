#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/ReplayReport.h"
#include "app/Scene.h"
#include "platform/Analytics.h"
#include "platform/DurableFile.h"
#include "platform/DurableStorage.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/SynthClips.h"
#include "platform/services/DefaultServices.h"
#ifndef BP_WEB
#include "platform/curl/CurlTransport.h"
#endif
#ifdef BP_DESKTOP
#include "platform/sdl/DesktopRunner.h"
#endif
#ifdef BP_WEB
#include "platform/web/WebFetchTransport.h"
#include "platform/web/WebRunner.h"
#include "platform/web/WebStorage.h"
#endif

namespace {

// The scene's settings: the debug flag and the synthesised sounds (made only when played).
app::SceneOptions SceneOptionsFrom(const app::Options& options) {
    app::SceneOptions scene;
    scene.debug = options.debug;
    scene.autoplay = options.autoplay;
    scene.autoplayMoves = options.autoplayMoves;
    scene.ads = options.houseAds;
    for (const auto& clip : eng::GameClips()) scene.clips[clip->name] = clip;
    return scene;
}

using TransportMaker = std::function<std::unique_ptr<eng::services::HttpTransport>()>;

// Where a run keeps its data: a directory on the desktop; in the browser, named values of the
// page's local storage (`storage` set, no directory); nowhere (a round played back leaves the
// player's data alone).
struct DataPlace {
    std::string dir;
    std::function<std::unique_ptr<eng::DurableStorage>(const std::string& name)> storage;
    bool nowhere = false;
};

// The log, the seed, the stored data and the services: the same on every platform, but for
// where the data is kept and how the leaderboard server is reached.
bool PrepareEngine(eng::Engine& engine, const app::Options& options, const DataPlace& place,
                   const TransportMaker& transport) {
    if (!options.logFile.empty() && !engine.log().OpenFile(options.logFile)) {
        std::fprintf(stderr, "blockpuzzle: cannot write the log file %s\n",
                     options.logFile.c_str());
        return false;
    }
    // A fresh game at every launch; the logged seed replays it with --seed.
    const std::uint64_t seed = options.seed ? *options.seed : eng::EntropySeed();
    engine.SeedRandom(seed);
    eng::Log::Info("Seed " + std::to_string(seed));
    // A place that cannot be written has been said once, by the store; the game then plays on
    // in memory, and only the store goes on trying to write.
    const bool storable =
        !place.nowhere && (place.storage ? engine.prefs().Open(place.storage("prefs.json"))
                                         : engine.prefs().Open(place.dir));
    if (storable && !place.dir.empty()) {
        engine.SetAnalytics(std::make_unique<eng::FileAnalytics>(place.dir));
    }
    if (storable) {
        engine.SetStorageOpener(
            place.storage ? place.storage : [dir = place.dir](const std::string& name) {
                return std::unique_ptr<eng::DurableStorage>(
                    std::make_unique<eng::DurableFile>(std::filesystem::path(dir) / name));
            });
    }
    engine.SetServices(eng::services::OpenDefaultServices(
        storable ? place.dir : std::string(), options.servicesFault, engine.completions(),
        options.leaderboard, transport, storable ? place.storage : eng::services::NamedStorage()));
    return true;
}

#if defined(BP_WEB)
// The page's options come from its address; the browser runs the frames after main returns.
int RunInBrowser() {
    std::string error;
    std::vector<std::string> args = app::ArgsFromQuery(web::AddressQuery(), error);
    app::ParseResult parsed = app::ParseOptions(args);
    if (error.empty()) error = parsed.error;
    if (!error.empty()) {
        std::fprintf(stderr, "blockpuzzle: %s\n", error.c_str());
        return 2;
    }
    const app::Options options = parsed.options;
    web::BrowserSettings settings;
    settings.frames = options.frames;
    bool started = web::StartBrowser(
        settings,
        [options](eng::Engine& e) {
            return PrepareEngine(e, options, {"", &web::LocalStorageValue::Named},
                                 [] { return std::make_unique<web::WebFetchTransport>(); });
        },
        [options](eng::Engine& e) { app::BuildScene(e, SceneOptionsFrom(options)); });
    return started ? 0 : 1;
}
#elif defined(BP_DESKTOP)
sdl::DesktopSettings DesktopSettingsFrom(const app::Options& options, const std::string& dataDir) {
    sdl::DesktopSettings settings;
    settings.dataDir = dataDir;
    settings.headless = options.headless;
    settings.realtime = options.realtime;
    settings.frames = options.frames;
    settings.screenshotPath = options.screenshot;
    settings.showcase = options.showcase;
    return settings;
}
#else
// The build without a desktop backend only steps the scene.
int RunHeadless(eng::Engine& engine, const app::Options& options) {
    if (!options.screenshot.empty() || options.showcase || options.realtime) {
        std::fprintf(stderr,
                     "blockpuzzle: --screenshot, --showcase and --realtime need the desktop "
                     "build\n");
        return 2;
    }
    app::BuildScene(engine, SceneOptionsFrom(options));
    engine.SetBuildDrawList(false);  // nothing draws it
    const float step = 1.0f / 60.0f;
    for (long long frame = 0; !engine.quitRequested(); ++frame) {
        if (options.frames && frame >= *options.frames) break;
        engine.Step(step);
    }
    return 0;
}
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef BP_WEB
    return RunInBrowser();
#else
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "blockpuzzle: %s\n\n%s", parsed.error.c_str(), app::Usage().c_str());
        return 2;
    }
    const app::Options& options = parsed.options;
    if (options.help) {
        std::printf("%s", app::Usage().c_str());
        return 0;
    }

#ifdef BP_DESKTOP
    const bool window = !options.headless;
#else
    const bool window = false;
#endif
    if (options.replay && !window) return app::ReplayReport::Print(*options.replay, stdout, stderr);
    std::optional<rules::Record> replay;
    if (options.replay) {
        std::string why;
        replay = app::ReplayReport::Choose(*options.replay, why);
        if (!replay) {
            std::fprintf(stderr, "blockpuzzle: --replay: %s\n", why.c_str());
            return 2;
        }
    }

    eng::Engine engine;
    std::string dataDir = options.dataDir.empty() ? app::DefaultDataDir() : options.dataDir;
    if (!PrepareEngine(engine, options, {dataDir, {}, replay.has_value()},
                       [] { return std::make_unique<eng::curl::CurlTransport>(); })) {
        return 1;
    }

#ifdef BP_DESKTOP
    app::SceneOptions scene = SceneOptionsFrom(options);
    scene.replay = replay;
    auto buildScene = [&scene](eng::Engine& e) { app::BuildScene(e, scene); };
    int status = sdl::RunDesktop(engine, DesktopSettingsFrom(options, dataDir), buildScene);
#else
    int status = RunHeadless(engine, options);
#endif
    engine.Quit();
    if (engine.prefs().unsaved()) {
        std::fprintf(stderr, "blockpuzzle: the game could not be saved: %s\n",
                     engine.prefs().lastError().c_str());
        return status != 0 ? status : 1;
    }
    return status;
#endif
}
