#include <cstdio>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Scene.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

int main(int argc, char** argv) {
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

    eng::Engine engine;
    if (!options.logFile.empty() && !engine.log().OpenFile(options.logFile)) {
        std::fprintf(stderr, "blockpuzzle: cannot write the log file %s\n", options.logFile.c_str());
        return 1;
    }
    if (options.seed) engine.random().Seed(*options.seed);
    std::string dataDir = options.dataDir.empty() ? app::DefaultDataDir() : options.dataDir;
    engine.prefs().Open(dataDir);

    app::BuildScene(engine);
    const float step = 1.0f / 60.0f;
    for (long long frame = 0; !engine.quitRequested(); ++frame) {
        if (options.frames && frame >= *options.frames) break;
        engine.Step(step);
    }
    engine.Quit();
    return 0;
}
