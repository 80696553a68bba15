#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/services/HttpTransport.h"

namespace eng::curl {

// HTTP with libcurl on one worker thread, in the order given, over one kept-alive connection:
// 3 seconds to connect, 10 for the whole request, http and https only, no redirects followed.
// Destruction drops the requests still waiting and cuts the one in progress short.
class CurlTransport : public services::HttpTransport {
  public:
    CurlTransport();
    ~CurlTransport() override;
    void Send(services::HttpRequest request,
              std::function<void(services::HttpResponse)> done) override;

  private:
    struct Job {
        services::HttpRequest request;
        std::function<void(services::HttpResponse)> done;
    };
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::atomic<bool> cut_{false};  // read by libcurl's progress callback
    std::thread worker_;
};

}  // namespace eng::curl
