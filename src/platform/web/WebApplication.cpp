#include "platform/web/WebApplication.h"

#include <emscripten.h>

#include "platform/Log.h"

// clang-format off
EM_JS(void, bp_open_url, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});
// The key's press lets the page ask for full screen a frame later; a refusal changes nothing.
EM_JS(void, bp_full_screen, (int on), {
    if (on && !document.fullscreenElement) {
        document.documentElement.requestFullscreen().catch(() => {});
    } else if (!on && document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    }
});
EM_JS(int, bp_is_full_screen, (), { return document.fullscreenElement ? 1 : 0; });
// clang-format on

namespace web {

void WebApplication::OpenURL(const std::string& url) {
    if (!eng::IsOpenableUrl(url)) {
        eng::Log::Warning("Not opening '" + url + "': only web and mail addresses are opened");
        return;
    }
    eng::Log::Info("OpenURL " + url);
    bp_open_url(url.c_str());
}

bool WebApplication::fullScreen() const {
    return bp_is_full_screen() != 0;
}

void WebApplication::SetFullScreen(bool on) {
    eng::Log::Info(on ? "Full screen" : "Windowed");
    bp_full_screen(on ? 1 : 0);
}

}  // namespace web
