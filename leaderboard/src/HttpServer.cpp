/*
 * Serves HTTP/1.1 over several event loops, each run by one thread. The first loop accepts
 * connections, applies the caps and hands each socket to a loop in turn, where one coroutine reads
 * a request, calls the handler and writes the answer until the connection closes. A connection's
 * state is touched only in its own loop; the counters behind the caps are shared between loops and
 * guarded by capsMutex_. Bind comes before Run, which returns once Drain has led to Finish and the
 * loops have stopped.
 */
#include "HttpServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "Requests.h"

namespace lb {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// One connection's place in its loop's list, so that a drain can close the idle ones.
struct HttpServer::Connection {
    // Points into the coroutine frame of Serve, which removes the entry before the stream goes
    // away. Both fields are used only in the thread of the connection's loop, so they need no
    // lock.
    beast::tcp_stream* stream;
    bool idle = true;
};

namespace {

// What is kept of a request's bytes at once: the headers, the body, and room for the next
// pipelined request. Whatever does not fit is refused.
constexpr size_t kBufferBytes = 16 * 1024;
// What an idle connection keeps of it: enough for the requests of a game.
constexpr size_t kIdleBufferBytes = 2 * 1024;

// Makes an awaited operation store its error in the variable instead of throwing. The variable
// must live until the operation is done.
auto Checked(boost::system::error_code& error) {
    return asio::redirect_error(asio::use_awaitable, error);
}

std::string ErrorBody(const std::string& message) {
    return nlohmann::json{{"error", message}}.dump();
}

// Maps a failed read to the answer the client gets. Nothing means closing without a word; an error
// that is not listed counts as malformed HTTP.
std::optional<HttpServer::Refusal> RefusalOf(const boost::system::error_code& error) {
    using Refusal = HttpServer::Refusal;
    if (error == http::error::header_limit) return Refusal{431, "the headers are too long"};
    if (error == http::error::body_limit || error == http::error::buffer_overflow) {
        return Refusal{413, "the body is too long"};
    }
    if (error == beast::error::timeout) return Refusal{408, "the request took too long"};
    if (error == http::error::end_of_stream || error == asio::error::eof ||
        error == asio::error::connection_reset || error == asio::error::operation_aborted) {
        return std::nullopt;  // the client left: nothing to answer
    }
    return Refusal{400, "the request is not HTTP/1.1"};
}

// Codings the server does not undo: an encoded body could be any size once decoded.
std::optional<HttpServer::Refusal> RefuseCodings(
    const http::request_parser<http::string_body>& parser) {
    using Refusal = HttpServer::Refusal;
    const auto& header = parser.get();
    if (header.find(http::field::content_encoding) != header.end()) {
        return Refusal{415, "the body must not be encoded"};
    }
    // The value must be exactly "chunked" in any letter case; a list such as "gzip, chunked" is
    // refused as well.
    auto coding = header.find(http::field::transfer_encoding);
    if (coding != header.end() && !beast::iequals(coding->value(), "chunked")) {
        return Refusal{415, "only the chunked transfer coding is taken"};
    }
    return std::nullopt;
}

HttpRequest ToRequest(http::request<http::string_body>&& message, const IpAddress& peer,
                      const std::vector<Cidr>& trusted) {
    HttpRequest request;
    request.method = std::string(message.method_string());
    std::string_view target = message.target();
    size_t question = target.find('?');
    // Without a question mark the position is npos and the whole target is the path; "/a?b=1"
    // gives the path "/a" and the query "b=1".
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = target.substr(question + 1);
    request.authorization = std::string(message[http::field::authorization]);
    std::string forwarded;
    // The header may come on several lines; they are joined by commas in the order received, so
    // ClientAddress sees one list.
    auto [first, last] = message.equal_range("X-Forwarded-For");
    for (auto field = first; field != last; ++field) {
        forwarded += (forwarded.empty() ? "" : ",") + std::string(field->value());
    }
    request.client = ClientAddress(peer, forwarded, trusted);
    request.body = std::move(message.body());
    return request;
}

http::response<http::string_body> ToMessage(HttpResponse&& response, unsigned version,
                                            bool keepAlive) {
    http::response<http::string_body> message{static_cast<http::status>(response.status), version};
    message.set(http::field::content_type, response.contentType);
    // set replaces a header of the same name, so a response can override the content type given
    // above it.
    for (auto& [name, value] : response.headers) message.set(name, value);
    message.body() = std::move(response.body);
    message.keep_alive(keepAlive);
    // Writes the length header from the body, so the body must be in place by now.
    message.prepare_payload();
    return message;
}

// The 1 tells Asio that a single thread runs each loop, which Run keeps to. Posting to a loop from
// other threads is still allowed.
std::vector<std::unique_ptr<asio::io_context>> MakeLoops(int count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
}

}  // namespace

// One of the records being read, counted while it is.
class HttpServer::RecordSlot {
  public:
    // Does not count anything itself: TakeRecordSlot must have succeeded for the same peer first.
    // The destructor gives the slot back, and as copies are forbidden this happens once.
    RecordSlot(HttpServer& server, const IpAddress& peer) : server_(server), peer_(peer) {}
    ~RecordSlot() { server_.ReleaseRecordSlot(peer_); }
    RecordSlot(const RecordSlot&) = delete;
    RecordSlot& operator=(const RecordSlot&) = delete;

  private:
    HttpServer& server_;
    IpAddress peer_;
};

// The acceptor, the drain timer and the signal set all live on the first loop, so there must be at
// least one loop.
HttpServer::HttpServer(const Settings& settings, Metrics& metrics, Log& log, HttpHandler handler)
    : settings_(settings),
      metrics_(metrics),
      log_(log),
      handler_(std::move(handler)),
      connections_(static_cast<size_t>(settings.EventLoops())),
      loops_(MakeLoops(settings.EventLoops())),
      acceptor_(*loops_.front()),
      drainTimer_(*loops_.front()),
      stops_(*loops_.front()) {}

HttpServer::~HttpServer() = default;

// Takes an IP address or the word "localhost", which means IPv4 only; other names are not looked
// up. Port 0 lets the system choose, and the answer is the port really in use.
int HttpServer::Bind(const std::string& host, int port) {
    boost::system::error_code error;
    auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, error);
    if (error) throw std::runtime_error("--listen needs an IP address, not '" + host + "'");
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint, error);
    if (error) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    acceptor_.listen(asio::socket_base::max_listen_connections);
    return acceptor_.local_endpoint().port();
}

std::vector<asio::any_io_executor> HttpServer::Executors() const {
    std::vector<asio::any_io_executor> executors;
    for (const auto& loop : loops_) executors.push_back(loop->get_executor());
    return executors;
}

void HttpServer::StopOnSignals() {
    stops_.add(SIGTERM);
    stops_.add(SIGINT);
    // The handler runs as an ordinary task of the first loop, not inside the signal, so Drain may
    // take locks and write logs.
    stops_.async_wait([this](auto error, int) {
        if (!error) Drain();
    });
}

// Blocks the calling thread, which runs the first loop itself; each further loop gets its own
// thread.
void HttpServer::Run() {
    asio::co_spawn(acceptor_.get_executor(), Accept(),
                   [this](std::exception_ptr error) { LogEscaped(error); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < loops_.size(); ++i) {
        threads.emplace_back([loop = loops_[i].get()] {
            // Without the guard, run would return as soon as the loop had no connection to wait
            // for.
            auto work = asio::make_work_guard(*loop);
            loop->run();
        });
    }
    {
        auto work = asio::make_work_guard(*loops_.front());
        loops_.front()->run();
    }
    for (auto& loop : loops_) loop->stop();
    for (auto& t : threads) t.join();
}

void HttpServer::Drain() {
    // Set before anything else, so that connections stop taking new requests; a second call
    // returns here.
    if (draining_.exchange(true)) return;
    metrics_.SetDraining();
    log_.Info("draining", {{"seconds", std::int64_t{settings_.drainSeconds}},
                           {"open_connections", metrics_.openConnections()}});
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    });
    for (size_t i = 0; i < loops_.size(); ++i) {
        // The list and the streams belong to the loop's thread, hence the post. The cancelled read
        // makes Serve leave its loop, while a busy connection finishes its answer first. Serve
        // tests draining_ and starts its idle read in one go on this thread, so a connection
        // either sees the flag or is already idle when this runs.
        asio::post(*loops_[i], [this, i] {
            for (Connection* c : connections_[i]) {
                if (c->idle) c->stream->cancel();
            }
        });
    }
    auto until = Clock::now() + std::chrono::seconds(settings_.drainSeconds);
    asio::post(*loops_.front(), [this, until] { AwaitDrained(until); });
}

// Checked every few milliseconds: done when the last connection has closed.
void HttpServer::AwaitDrained(Clock::time_point until) {
    // At the deadline the server stops even with connections still open; Finish logs how many.
    if (metrics_.openConnections() == 0 || Clock::now() >= until) return Finish();
    drainTimer_.expires_after(std::chrono::milliseconds(20));
    drainTimer_.async_wait([this, until](auto) { AwaitDrained(until); });
}

void HttpServer::Finish() {
    if (finished_.exchange(true)) return;
    log_.Info("stopped", {{"open_connections", metrics_.openConnections()}});
    // A stopped loop starts no further handlers, so coroutines still waiting are not resumed.
    for (auto& loop : loops_) loop->stop();
}

// Runs on the first loop until Drain closes the acceptor, which ends the pending accept with
// operation_aborted.
asio::awaitable<void> HttpServer::Accept() {
    asio::steady_timer pause(acceptor_.get_executor());
    while (!draining_) {
        // The loops take turns, with three of them 0, 1, 2, 0. The socket is made with the chosen
        // loop's executor, so its later reads and writes complete there.
        auto& loop = *loops_[nextLoop_++ % loops_.size()];
        boost::system::error_code error;
        tcp::socket socket = co_await acceptor_.async_accept(
            asio::any_io_executor(loop.get_executor()), Checked(error));
        if (error == asio::error::operation_aborted || draining_) break;
        if (error) {
            // Out of descriptors or memory: the waiting connections stay in the backlog.
            log_.Warning("accept_failed", {{"message", error.message()}});
            // A failing accept can return at once, and without the pause this loop would spin.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(Checked(error));
            continue;
        }
        auto remote = socket.remote_endpoint(error);
        // The client has already gone. Nothing has been counted yet, so there is nothing to
        // release.
        if (error) continue;
        auto address = remote.address();
        IpAddress peer = address.is_v4() ? IpAddress::FromV4(address.to_v4().to_uint())
                                         : IpAddress{address.to_v6().to_bytes()};
        std::string refusal;
        if (!Admit(peer, refusal)) {
            metrics_.ConnectionTurnedAway(refusal);
            // A fast answer that needs no reading; whatever the kernel cannot take is dropped.
            static const std::string kBusy =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: "
                "close\r\nRetry-After: 1\r\n\r\n";
            // Non-blocking, so that a slow client cannot hold up the accept loop.
            socket.non_blocking(true, error);
            socket.write_some(asio::buffer(kBusy), error);
            socket.close(error);
            continue;
        }
        // Serve now owns the place that Admit counted, and releases it when it ends.
        asio::co_spawn(loop, Serve(std::move(socket), peer),
                       [this](std::exception_ptr error) { LogEscaped(error); });
    }
}

// A connection's coroutine that ended by an exception (out of memory, say) ends that
// connection only; the server goes on.
void HttpServer::LogEscaped(std::exception_ptr error) {
    // A coroutine that ended normally reports a null pointer.
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log_.Error("connection_failed", {{"message", e.what()}});
    } catch (...) {
        log_.Error("connection_failed", {{"message", "unknown"}});
    }
}

// Counts the connection in, or names the cap it hit and changes no count. Each true must be
// matched by one Release. Trusted proxies are exempt from the cap per address, since many clients
// can share a proxy's address; they still count in the total.
bool HttpServer::Admit(const IpAddress& peer, std::string& refusal) {
    std::lock_guard lock(capsMutex_);
    if (open_ >= settings_.maxConnections) {
        refusal = "total";
        return false;
    }
    int cap = settings_.maxConnectionsPerAddress;
    bool proxy = AnyContains(settings_.trustedProxies, peer);
    if (cap > 0 && !proxy) {
        int& mine = perAddress_[peer.LimitKey()];
        if (mine >= cap) {
            refusal = "per_address";
            return false;
        }
        ++mine;
    }
    ++open_;
    metrics_.ConnectionOpened();
    return true;
}

void HttpServer::Release(const IpAddress& peer) {
    std::lock_guard lock(capsMutex_);
    --open_;
    metrics_.ConnectionClosed();
    // Peers that were not counted by address have no entry, and find does not create one. Entries
    // are erased at zero, so the map does not grow with every address ever seen.
    auto it = perAddress_.find(peer.LimitKey());
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

// Reads one request whole, or the refusal it earned; nothing when the client left or stayed
// idle past the keep-alive time.
asio::awaitable<HttpServer::Reading> HttpServer::ReadRequest(beast::tcp_stream& stream,
                                                             beast::flat_buffer& buffer,
                                                             Connection& self,
                                                             const IpAddress& peer) {
    boost::system::error_code error;
    Reading reading;
    // Bytes left over from the last read belong to a pipelined request, so the idle wait is
    // skipped and the request deadline starts at once.
    if (buffer.size() == 0) {
        // Idle between requests: a small buffer, the keep-alive time. One that held an
        // ordinary request is kept, so that a busy connection does not allocate per request.
        if (buffer.capacity() > kIdleBufferBytes) buffer.shrink_to_fit();
        self.idle = true;
        stream.expires_after(std::chrono::seconds(settings_.idleSeconds));
        size_t got = co_await stream.async_read_some(buffer.prepare(512), Checked(error));
        self.idle = false;
        // An idle timeout, a client that left and a drain's cancel all end here with an empty
        // reading, which Serve takes as the end of the connection.
        if (error) co_return reading;
        buffer.commit(got);
    }
    // One deadline from the first byte to the last; no byte that trickles in moves it.
    stream.expires_after(std::chrono::seconds(settings_.requestSeconds));
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxRecordBytes);  // the route's own limit is set once its path is read
    // The headers are read alone, so that a body can be refused before any more of it is read.
    co_await http::async_read_header(stream, buffer, parser, Checked(error));
    // Held in this coroutine until the reading is returned, so a slot covers reading the body but
    // not the handler's work on it.
    std::optional<RecordSlot> slot;
    if (!error) {
        if (auto refused = RefuseBody(parser, peer, slot)) {
            reading.refusal = refused;
            co_return reading;
        }
        // Answered only after RefuseBody has agreed, so a client that waits for permission never
        // sends a body that would be refused.
        if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
            http::response<http::empty_body> proceed{http::status::continue_, 11};
            co_await http::async_write(stream, proceed, Checked(error));
        }
        if (!error) co_await http::async_read(stream, buffer, parser, Checked(error));
    }
    if (error) {
        reading.refusal = RefusalOf(error);
    } else {
        reading.message = parser.release();
    }
    co_return reading;
}

// Codings the server does not undo, a body past its route's limit, and a record when too many
// are being read already.
std::optional<HttpServer::Refusal> HttpServer::RefuseBody(
    http::request_parser<http::string_body>& parser, const IpAddress& peer,
    std::optional<RecordSlot>& slot) {
    // The cheap checks come first, so a slot is taken only for a body that may really be read.
    if (auto refused = RefuseCodings(parser)) return refused;
    const auto& header = parser.get();
    const size_t limit = BodyLimit(header.method_string(), header.target());
    // Empty when the client declares no length, as with a chunked body. Such a body is stopped by
    // the parser's limit below, which RefusalOf also turns into a 413.
    auto length = parser.content_length();
    if (length && *length > limit) return Refusal{413, "the body is too long"};
    parser.body_limit(limit);
    // A slot is needed only where the route allows large bodies and this one is large or of
    // unknown length. A record with a small declared length goes through without one.
    if (limit <= kMaxBodyBytes || (length && *length <= kMaxBodyBytes)) return std::nullopt;
    if (!TakeRecordSlot(peer)) return Refusal{503, "too many rounds are being sent at once"};
    slot.emplace(*this, peer);
    return std::nullopt;
}

// Checks and counts under one lock, so two loops cannot both take the last slot. Proxies are again
// held to the total only.
bool HttpServer::TakeRecordSlot(const IpAddress& peer) {
    std::lock_guard lock(capsMutex_);
    if (recordsRead_ >= kMostRecordsRead) return false;
    if (!AnyContains(settings_.trustedProxies, peer)) {
        int& mine = recordsByAddress_[peer.LimitKey()];
        if (mine >= kMostRecordsReadPerAddress) return false;
        ++mine;
    }
    metrics_.RecordsBeingRead(++recordsRead_);
    return true;
}

void HttpServer::ReleaseRecordSlot(const IpAddress& peer) {
    std::lock_guard lock(capsMutex_);
    metrics_.RecordsBeingRead(--recordsRead_);
    // Mirrors TakeRecordSlot: a proxy has no entry here, and an address's last slot removes its
    // entry.
    auto it = recordsByAddress_.find(peer.LimitKey());
    if (it != recordsByAddress_.end() && --it->second <= 0) recordsByAddress_.erase(it);
}

asio::awaitable<void> HttpServer::Serve(tcp::socket socket, IpAddress peer) {
    // Finds the index of the loop the socket was made for, which is also the index of its
    // connection list. The socket must belong to one of loops_, or the search would not end.
    size_t loop = 0;
    while (&socket.get_executor().context() != loops_[loop].get()) ++loop;
    boost::system::error_code error;
    socket.set_option(tcp::no_delay(true), error);
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer(kBufferBytes);
    Connection self{&stream};
    // Counted out and forgotten however the coroutine ends.
    std::unique_ptr<Connection, std::function<void(Connection*)>> registered(
        &self, [this, loop, peer](Connection* c) {
            connections_[loop].erase(c);
            Release(peer);
        });
    connections_[loop].insert(&self);
    for (bool open = true; open && !draining_;) {
        Reading reading = co_await ReadRequest(stream, buffer, self, peer);
        if (!reading.message && !reading.refusal) break;
        HttpResponse response;
        // Used for refusals, where the request's own version may not have been read.
        unsigned version = 11;
        auto started = Clock::now();
        if (reading.refusal) {
            response = MakeResponse(reading.refusal->status, ErrorBody(reading.refusal->message));
            if (response.status == 503) response.headers.emplace_back("Retry-After", "1");
            response.route = "refused";
            // The rest of a refused request may still be on its way and would be read as the next
            // request, so the connection closes after the answer.
            open = false;
        } else {
            version = reading.message->version();
            // Read before the message is moved into the handler's request.
            open = reading.message->keep_alive();
            metrics_.RequestStarted();
            response = co_await handler_(
                ToRequest(std::move(*reading.message), peer, settings_.trustedProxies));
            metrics_.RequestEnded();
        }
        // The time covers the handler, not the reading of the request or the writing of the
        // answer.
        metrics_.Request(response.route, response.status,
                         std::chrono::duration<double>(Clock::now() - started).count());
        // draining_ is read again because a drain may have begun while the handler ran; the client
        // is then told that the connection closes.
        auto answer = ToMessage(std::move(response), version, open && !draining_);
        // A fresh deadline for the write: the one set for reading may have passed while the
        // handler worked.
        stream.expires_after(std::chrono::seconds(settings_.requestSeconds));
        co_await http::async_write(stream, answer, Checked(error));
        if (error) break;
    }
    // Ends the sending side first, so the client sees the end of the stream after the last answer.
    // An error no longer matters here.
    stream.socket().shutdown(tcp::socket::shutdown_send, error);
    stream.close();
}

}  // namespace lb
