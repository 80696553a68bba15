#include "Service.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace lb {

namespace {

constexpr size_t kMaxBody = 1024;  // a score report is a few dozen bytes

void LogLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

Service::Service(Settings settings) : settings_(std::move(settings)) {
    store_ = OpenStore(settings_.store, settings_.threads);
    api_ = std::make_unique<Api>(*store_, settings_);
    server_ = std::make_unique<httplib::Server>();
    Configure();
}

Service::~Service() = default;

void Service::Configure() {
    httplib::Server& s = *server_;
    const int threads = settings_.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_payload_max_length(kMaxBody);
    s.set_keep_alive_max_count(10000);
    s.set_keep_alive_timeout(2);  // an idle connection holds a worker, and a stop waits for it
    s.set_read_timeout(5);
    s.set_write_timeout(5);
    s.set_tcp_nodelay(true);
    api_->Install(s);
    // Answers that the library makes itself (no route, body too long) get a JSON body too.
    using Outcome = httplib::Server::HandlerResponse;
    httplib::Server::HandlerWithResponse fillBody = [](const httplib::Request&,
                                                       httplib::Response& res) -> Outcome {
        if (!res.body.empty()) return Outcome::Unhandled;
        Refuse(res, res.status,
               res.status == 404   ? "no such resource"
               : res.status == 413 ? "the body is too long"
                                   : "the request is refused");
        return Outcome::Handled;
    };
    s.set_error_handler(fillBody);
    s.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const StoreError& e) {
                LogLine("store failure on " + req.method + " " + req.path + ": " + e.what());
                Refuse(res, 503, "the store is unavailable");
            } catch (const std::exception& e) {
                LogLine("failure on " + req.method + " " + req.path + ": " + e.what());
                Refuse(res, 500, "internal error");
            }
        });
    if (settings_.accessLog) {
        // The method, path and status only: tokens travel in a header, scores in the body.
        s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            LogLine(req.remote_addr + " " + req.method + " " + req.path + " " +
                    std::to_string(res.status));
        });
    }
}

int Service::Bind() {
    if (settings_.port == 0) return server_->bind_to_any_port(settings_.host);
    return server_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
}

bool Service::Run() {
    return server_->listen_after_bind();
}

void Service::Stop() {
    server_->stop();
}

}  // namespace lb
