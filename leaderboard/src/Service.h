#pragma once
#include <memory>

#include "Api.h"
#include "Clock.h"
#include "HttpServer.h"
#include "Log.h"
#include "Metrics.h"
#include "Settings.h"
#include "Store.h"

namespace lb {

// The whole server: the event loops, the store on them and the HTTP interface.
class Service {
  public:
    // Opens the store; throws StoreError, std::invalid_argument or std::runtime_error.
    explicit Service(Settings settings);
    ~Service();

    // Binds the listening address; answers the port. Throws std::runtime_error.
    int Bind();
    // From now on SIGTERM and SIGINT drain the server.
    void StopOnSignals();
    // Serves until the drain has ended.
    void Run();
    // From any thread.
    void Drain();
    Store& store() { return *store_; }
    Log& log() { return log_; }

  private:
    Settings settings_;
    Clock clock_;
    Metrics metrics_;
    Log log_;
    // Declared before the store: a store posts to the server's loops until it is gone.
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Api> api_;
};

}  // namespace lb
