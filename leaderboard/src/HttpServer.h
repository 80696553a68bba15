#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Async.h"
#include "Http.h"
#include "Log.h"
#include "Metrics.h"
#include "Network.h"
#include "Settings.h"

namespace lb {

// The HTTP/1.1 server: a few event loops, one a thread, each serving its share of the
// connections; a connection costs a socket, a coroutine and a small buffer, never a thread.
// Every request is bounded: 8 KiB of headers, 1 KiB of body as read (chunked or not; a
// round's record 256 KiB, and only so many of those at once), one deadline from its first
// byte to its last, an idle keep-alive time, and caps on open connections in all and per
// client address. Pipelined requests are answered in order.
class HttpServer {
  public:
    static constexpr size_t kMaxHeaderBytes = 8 * 1024;
    // Records being read at once, past which one more is a 503: 64 MiB at most, and so many
    // per client address (never for a trusted proxy) that a few cannot take them all.
    static constexpr int kMostRecordsRead = 256;
    static constexpr int kMostRecordsReadPerAddress = 8;

    HttpServer(const Settings& settings, Metrics& metrics, Log& log, HttpHandler handler);
    ~HttpServer();

    // Binds the listening address; answers the port. Throws std::runtime_error.
    int Bind(const std::string& host, int port);
    std::vector<asio::any_io_executor> Executors() const;
    // From now on SIGTERM and SIGINT start the drain (a signal before Run waits for it).
    void StopOnSignals();
    // Serves on every loop until the drain ends.
    void Run();
    // Stops accepting, closes idle connections, lets requests in flight finish, and ends
    // Run once none is left or the drain time is over. From any thread.
    void Drain();
    const std::atomic<bool>& drainingFlag() const { return draining_; }

    struct Connection;
    // A refusal made before the request reached the API; the connection then closes.
    struct Refusal {
        int status;
        std::string message;
    };

  private:
    class RecordSlot;  // a record being read, counted while it is
    struct Reading {
        std::optional<boost::beast::http::request<boost::beast::http::string_body>> message;
        std::optional<Refusal> refusal;
    };
    std::optional<Refusal> RefuseBody(
        boost::beast::http::request_parser<boost::beast::http::string_body>& parser,
        const IpAddress& peer, std::optional<RecordSlot>& slot);
    // Whether one more record from `peer` may be read now; counts it when it may.
    bool TakeRecordSlot(const IpAddress& peer);
    void ReleaseRecordSlot(const IpAddress& peer);
    asio::awaitable<Reading> ReadRequest(boost::beast::tcp_stream& stream,
                                         boost::beast::flat_buffer& buffer, Connection& self,
                                         const IpAddress& peer);
    asio::awaitable<void> Accept();
    asio::awaitable<void> Serve(asio::ip::tcp::socket socket, IpAddress peer);
    // Whether a new connection from `peer` fits the caps; counts it when it does.
    bool Admit(const IpAddress& peer, std::string& refusal);
    void Release(const IpAddress& peer);
    void LogEscaped(std::exception_ptr error);
    void AwaitDrained(std::chrono::steady_clock::time_point until);
    void Finish();

    const Settings& settings_;
    Metrics& metrics_;
    Log& log_;
    HttpHandler handler_;
    // What connections touch as they end: declared before the loops, so that it is still
    // there when the loops go and take the connections left after a drain with them.
    std::vector<std::unordered_set<Connection*>> connections_;  // per loop, touched on it only
    std::atomic<bool> draining_{false};
    int recordsRead_ = 0;  // under capsMutex_
    std::unordered_map<std::string, int> recordsByAddress_;
    std::atomic<bool> finished_{false};
    std::mutex capsMutex_;
    std::unordered_map<std::string, int> perAddress_;
    int open_ = 0;
    unsigned nextLoop_ = 0;
    std::vector<std::unique_ptr<asio::io_context>> loops_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer drainTimer_;
    asio::signal_set stops_;
};

}  // namespace lb
