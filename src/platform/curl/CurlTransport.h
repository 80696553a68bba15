#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services/HttpTransport.h"

namespace eng::curl {

// HTTP with libcurl on one worker thread, in the order given (a request with a delay waits
// without holding up those behind it), over one kept-alive connection: each request's own
// time limit, connecting included; http and https only; no redirects followed; answers cut
// off past kMaxAnswerBytes. Destruction drops the requests still waiting and cuts the one in
// progress short.
class CurlTransport : public services::HttpTransport {
  public:
    struct Options {
        std::string caFile;  // certificates to trust instead of the system's (tests)
    };
    CurlTransport() : CurlTransport(Options{}) {}
    explicit CurlTransport(Options options);
    ~CurlTransport() override;
    void Send(services::HttpRequest request,
              std::function<void(services::HttpResponse)> done) override;

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        services::HttpRequest request;
        std::function<void(services::HttpResponse)> done;
        Clock::time_point notBefore;
    };
    void Loop();

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::atomic<bool> cut_{false};  // read by libcurl's progress callback
    std::thread worker_;
};

}  // namespace eng::curl
