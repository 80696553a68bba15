#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng::services {

// A player waits on most calls (the sign-in, the fetch that unlocks Play): they give up
// soon, so that a slow or silent server means offline play within seconds.
constexpr int kInteractiveTimeoutMs = 2000;
// An answer larger than this is no answer of our server's: the request fails.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct HttpRequest {
    std::string method;  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int timeoutMs = kInteractiveTimeoutMs;  // the whole request, connecting included
    int delayMs = 0;                        // sent no sooner than this from now
};

// What came back. Status 0: no answer (unreachable, timed out, too large), with the reason in
// `error`.
struct HttpResponse {
    int status = 0;
    std::string body;
    std::string error;
    int retryAfterSeconds = 0;  // from a Retry-After of whole seconds; 0: none
};

// Sends HTTP requests without blocking the caller: libcurl on a worker thread on the desktop,
// the browser's fetch on the web. Every request is bounded by its time and kMaxAnswerBytes. The
// completion may run on any thread; a transport that is destroyed drops the completions of requests
// still waiting.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    virtual void Send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
};

}  // namespace eng::services
