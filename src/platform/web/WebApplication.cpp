#include "platform/web/WebApplication.h"

#include <emscripten.h>

#include "platform/Log.h"

// clang-format off
EM_JS(void, bp_open_url, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});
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

}  // namespace web
