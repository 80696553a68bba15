#include "platform/web/WebFetchTransport.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace web {

namespace {

using eng::services::HttpRequest;
using eng::services::HttpResponse;

// One request between its start and its end: what the browser reads from our memory while it
// runs (the body, the headers) and whom to tell.
struct InFlight {
    HttpRequest request;
    std::vector<const char*> headers;  // name, value, ..., null
    std::function<void(HttpResponse)> done;
    std::shared_ptr<bool> alive;
    double started = 0;
};

void Finish(emscripten_fetch_t* fetch, bool succeeded) {
    std::unique_ptr<InFlight> call(static_cast<InFlight*>(fetch->userData));
    HttpResponse response;
    // A 2xx reported as a failure is an answer cut short (or out of time) after its headers.
    const bool answered =
        fetch->status != 0 && (succeeded || fetch->status < 200 || fetch->status >= 300);
    const bool tooLarge = fetch->numBytes > eng::services::kMaxAnswerBytes;
    if (answered && !tooLarge) {
        response.status = fetch->status;
        if (fetch->data && fetch->numBytes > 0) {
            response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
    } else if (tooLarge) {
        response.error = "the answer is larger than " +
                         std::to_string(eng::services::kMaxAnswerBytes / 1024) + " KiB";
    } else {
        const double elapsed = emscripten_get_now() - call->started;
        const int limit = call->request.timeoutMs;
        response.error = elapsed >= limit
                             ? "no answer within " + std::to_string(limit) + " ms"
                             : "the server could not be reached or the answer was cut short";
    }
    emscripten_fetch_close(fetch);
    if (*call->alive) call->done(std::move(response));
}

void Succeeded(emscripten_fetch_t* fetch) {
    Finish(fetch, true);
}

void Failed(emscripten_fetch_t* fetch) {
    Finish(fetch, false);
}

void Start(std::unique_ptr<InFlight> call);

}  // namespace

WebFetchTransport::WebFetchTransport() : alive_(std::make_shared<bool>(true)) {}

WebFetchTransport::~WebFetchTransport() {
    *alive_ = false;
}

void WebFetchTransport::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto call = std::make_unique<InFlight>();
    call->request = std::move(request);
    call->done = std::move(done);
    call->alive = alive_;
    if (call->request.delayMs > 0) {
        // Sent later from the page's own loop; the call owns itself until then.
        emscripten_set_timeout(
            [](void* waiting) {
                std::unique_ptr<InFlight> call(static_cast<InFlight*>(waiting));
                call->request.delayMs = 0;
                if (*call->alive) Start(std::move(call));
            },
            call->request.delayMs, call.release());
        return;
    }
    Start(std::move(call));
}

namespace {

void Start(std::unique_ptr<InFlight> call) {
    call->started = emscripten_get_now();
    for (const auto& [name, value] : call->request.headers) {
        call->headers.push_back(name.c_str());
        call->headers.push_back(value.c_str());
    }
    call->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, call->request.method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned>(std::max(call->request.timeoutMs, 100));
    attr.requestHeaders = call->headers.data();
    if (!call->request.body.empty()) {
        attr.requestData = call->request.body.data();
        attr.requestDataSize = call->request.body.size();
    }
    attr.onsuccess = &Succeeded;
    attr.onerror = &Failed;
    attr.userData = call.get();
    // From here the request owns itself until one of the two handlers runs.
    if (emscripten_fetch(&attr, call->request.url.c_str())) {
        call.release();
        return;
    }
    HttpResponse refused;
    refused.error = "the browser did not start the request";
    call->done(std::move(refused));
}

}  // namespace

}  // namespace web
