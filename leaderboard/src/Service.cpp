/*
 * Builds the server's pieces in the order they depend on one another and passes calls on to the
 * HTTP server. The store takes the server's executors and the Api takes the store, so the handler,
 * made first, looks up api_ at each request.
 */
#include "Service.h"

namespace lb {

Service::Service(Settings settings) : settings_(std::move(settings)), clock_(settings_.nowMs) {
    server_ = std::make_unique<HttpServer>(
        settings_, metrics_, log_, [this](HttpRequest r) { return api_->Handle(std::move(r)); });
    store_ = OpenStore(settings_.store, {settings_.storeConnections, settings_.storeTimeoutMs,
                                         server_->Executors()});
    api_ =
        std::make_unique<Api>(*store_, settings_, metrics_, log_, server_->drainingFlag(), clock_);
}

Service::~Service() {
    log_.FlushStoreFailures();
}

int Service::Bind() {
    return server_->Bind(settings_.host, settings_.port);
}

void Service::StopOnSignals() {
    server_->StopOnSignals();
}

void Service::Run() {
    server_->Run();
}

void Service::Drain() {
    server_->Drain();
}

}  // namespace lb
