#pragma once
#include <memory>

#include "platform/services/HttpTransport.h"

namespace web {

// HTTP through the browser (Emscripten's fetch, an XMLHttpRequest underneath): requests run
// side by side and end on the page's own thread, between frames. Each request's own time
// limit for the whole request (the browser sets no separate one on connecting); a delayed
// request waits on the page's loop. An answer cut short or too large, a refused connection or
// the time running out is status 0 with the reason. Destruction drops the completions of
// requests still in flight.
class WebFetchTransport : public eng::services::HttpTransport {
  public:
    WebFetchTransport();
    ~WebFetchTransport() override;
    void Send(eng::services::HttpRequest request,
              std::function<void(eng::services::HttpResponse)> done) override;

  private:
    std::shared_ptr<bool> alive_;  // false once destroyed; requests in flight hold it
};

}  // namespace web
