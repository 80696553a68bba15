#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng::services {

struct HttpRequest {
    std::string method;  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// What came back. Status 0: no answer (unreachable, timed out), with the reason in `error`.
struct HttpResponse {
    int status = 0;
    std::string body;
    std::string error;
};

// Sends HTTP requests without blocking the caller: libcurl on a worker thread on the desktop,
// the browser's fetch on the web. The completion may run on any thread; a transport that is
// destroyed drops the completions of requests still waiting.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    virtual void Send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
};

}  // namespace eng::services
