/*
 * Sends HTTP requests one at a time on a single worker thread. Send queues a job with its earliest
 * start time and wakes the worker; Loop picks a due job, runs it through Perform on one reused
 * libcurl handle, and calls the job's callback on the worker thread. The mutex guards the queue
 * and the stop flag and is released during a transfer. The destructor drops waiting jobs, and the
 * atomic cut flag makes libcurl abandon the transfer in progress.
 */
#include "platform/curl/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace eng::curl {

namespace {

using services::HttpRequest;
using services::HttpResponse;

// What the callbacks fill while an answer comes in.
struct Answer {
    HttpResponse response;
    bool tooLarge = false;
};

// libcurl may call this many times for one body. The size is checked before appending, so the
// stored body doesn't pass the limit even when the server announces no length.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    auto* answer = static_cast<Answer*>(out);
    if (answer->response.body.size() + size * count > services::kMaxAnswerBytes) {
        answer->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    answer->response.body.append(data, size * count);
    return size * count;
}

// Retry-After in whole seconds; an HTTP date, which our server never sends, counts as none.
size_t Header(char* data, size_t size, size_t count, void* out) {
    std::string_view line(data, size * count);
    const std::string_view name = "retry-after:";
    // libcurl hands over one header line per call, without a terminating zero. Names ignore case,
    // so just the name's part is lowered for the comparison.
    if (line.size() > name.size()) {
        std::string lower(line.substr(0, name.size()));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            int seconds = 0;
            // Parsing stops at the first character that isn't a digit, so the line's ending does
            // no harm: "120" followed by CR LF gives 120. A value such as 7200 is cut to 3600, and
            // a negative one becomes 0.
            auto [end, failure] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (failure == std::errc() && end != value.data()) {
                static_cast<Answer*>(out)->response.retryAfterSeconds =
                    std::clamp(seconds, 0, 3600);
            }
        }
    }
    // Any other count would make libcurl fail the transfer, so lines of no interest report their
    // full size too.
    return size * count;
}

int Progress(void* cut, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(cut)->load() ? 1 : 0;  // non-zero aborts
}

HttpResponse Perform(CURL* handle, const HttpRequest& request, const std::string& caFile,
                     std::atomic<bool>& cut) {
    // The options of the previous request are cleared, including its pointers to an Answer that no
    // longer exists.
    curl_easy_reset(handle);  // keeps the connection cache
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        // The append returns the list's head, which the smart pointer takes back; the list must
        // live until the transfer is over.
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    Answer answer;
    const long timeout = std::max(request.timeoutMs, 100);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cut);
    if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // libcurl doesn't copy the body but reads it during the transfer, so the request has to
        // outlive the call below. The size is given as well, so a body may contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    CURLcode result = curl_easy_perform(handle);
    HttpResponse& response = answer.response;
    if (result != CURLE_OK) {
        // Drops a partly received body and its headers, so a failure carries nothing but the error
        // text. `tooLarge` lies outside the response and survives this.
        response = HttpResponse{};
        response.error = answer.tooLarge
                             ? "the answer is larger than " +
                                   std::to_string(services::kMaxAnswerBytes / 1024) + " KiB"
                             : curl_easy_strerror(result);
        return response;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP status such as 404 still counts as a finished transfer: it arrives here with its
    // body and no error text.
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace

// The thread starts within the initializer list and uses the mutex, queue and flags at once, so
// these members have to be constructed before worker_.
CurlTransport::CurlTransport(Options options)
    : options_(std::move(options)), worker_([this] { Loop(); }) {}

CurlTransport::~CurlTransport() {
    {
        // Setting the flag under the lock keeps the worker from missing it between its check and
        // its wait. The callbacks of the dropped jobs are never called.
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    cut_ = true;
    wake_.notify_all();
    worker_.join();
}

void CurlTransport::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    {
        std::lock_guard lock(mutex_);
        // A negative delay counts as none.
        auto notBefore = Clock::now() + std::chrono::milliseconds(std::max(request.delayMs, 0));
        jobs_.push_back({std::move(request), std::move(done), notBefore});
    }
    wake_.notify_all();
}

void CurlTransport::Loop() {
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        // The first job that is due; a delayed one lets those behind it go first.
        auto now = Clock::now();
        auto due = std::find_if(jobs_.begin(), jobs_.end(),
                                [&](const Job& j) { return j.notBefore <= now; });
        if (due == jobs_.end()) {
            auto next = std::min_element(jobs_.begin(), jobs_.end(), [](auto& a, auto& b) {
                            return a.notBefore < b.notBefore;
                        })->notBefore;
            // A new job or the destructor can end this wait early, so the loop starts over and
            // looks at the queue afresh.
            wake_.wait_until(lock, next);
            continue;
        }
        // The job leaves the queue before the lock is released, since Send may change the queue
        // during the transfer.
        Job job = std::move(*due);
        jobs_.erase(due);
        lock.unlock();
        HttpResponse response;
        if (handle) {
            response = Perform(handle.get(), job.request, options_.caFile, cut_);
        } else {
            response.error = "libcurl could not start";
        }
        // The callback runs without the lock, so it may call Send itself. Once the destructor has
        // set the cut flag, the result is dropped.
        if (!cut_) job.done(std::move(response));
        lock.lock();
    }
}

}  // namespace eng::curl
