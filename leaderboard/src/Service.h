#pragma once
#include <memory>

#include "Api.h"
#include "Settings.h"
#include "Store.h"

namespace httplib {
class Server;
}

namespace lb {

// The whole server: its store, the HTTP interface on a bounded pool of workers, and a stop
// that lets requests in progress finish.
class Service {
  public:
    // Opens the store; throws StoreError or std::invalid_argument.
    explicit Service(Settings settings);
    ~Service();

    // Binds the listening address; answers the port, or -1.
    int Bind();
    // Serves until Stop; answers false when serving failed.
    bool Run();
    // From any thread (not from a signal handler).
    void Stop();
    Store& store() { return *store_; }

  private:
    void Configure();

    Settings settings_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace lb
