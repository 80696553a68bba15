#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A server that misbehaves on purpose, on a loopback port of its own: each connection is
// handed to `serve` with the request's first bytes, on a thread of its own; stopping closes
// everything.
class FakeHttpServer {
  public:
    // Gets the connection's socket and what the client sent first; may write anything.
    using Serve =
        std::function<void(int fd, const std::string& request, const std::atomic<bool>& stop)>;

    explicit FakeHttpServer(Serve serve) : serve_(std::move(serve)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 16);
        socklen_t size = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~FakeHttpServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        acceptor_.join();
        for (auto& t : connections_) t.join();
        for (int fd : fds_) close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }

    // Writes all of `bytes` unless the client goes away; answers whether it took them.
    static bool Write(int fd, const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    static std::string Json(int status, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

  private:
    void Accept() {
        for (;;) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0 || stop_) {
                if (fd >= 0) close(fd);
                return;
            }
            ++accepted_;
            fds_.push_back(fd);
            connections_.emplace_back([this, fd] {
                timeval wait{0, 200000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                char buffer[8192];
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                serve_(fd, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "", stop_);
                shutdown(fd, SHUT_RDWR);
            });
        }
    }

    Serve serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::vector<int> fds_;
};
