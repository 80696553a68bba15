/*
 * Sends each request over one blocking TCP socket and cuts the answer out of a buffer that
 * outlives the call. The constructor connects once; after a failed send or receive, later calls
 * return 0 at once, so the caller needs a new object to go on. Calls share the socket and buffer
 * without a lock, so threads must not share an object.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace benchhttp {

// One kept-alive HTTP/1.1 connection with blocking calls and just enough parsing for our
// server's answers (a status line, headers with Content-Length, a body).
class Connection {
  public:
    Connection(const std::string& host, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<unsigned short>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A recv that gets nothing for ten seconds fails, which ends the wait in Call.
        timeval limit{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Connection() { close(fd_); }
    // A copy would close the same descriptor twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return ok_; }

    // The status, or 0 when the connection failed; the body in `body`.
    int Call(const std::string& method, const std::string& path, const std::string& token,
             const std::string& content, std::string& body) {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
        if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
        // A GET states no length, so its content must be empty.
        if (method != "GET")
            request += "Content-Length: " + std::to_string(content.size()) + "\r\n";
        request += "\r\n" + content;
        // A partial send counts as failure; MSG_NOSIGNAL turns a closed peer into an error instead
        // of SIGPIPE.
        if (!ok_ || send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(request.size())) {
            return ok_ = false, 0;
        }
        for (;;) {
            size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                size_t at = buffer_.find("Content-Length: ");
                // A match past the header's end belongs to the body and is ignored.
                if (at != std::string::npos && at < end)
                    length = std::stoul(buffer_.substr(at + 16));
                // With end at 60 and length 20, 84 bytes must have arrived.
                if (buffer_.size() >= end + 4 + length) {
                    // "HTTP/1.1 " takes nine characters, so the number starts at index 9.
                    int status = std::atoi(buffer_.c_str() + 9);
                    body = buffer_.substr(end + 4, length);
                    buffer_.erase(0, end + 4 + length);
                    return status;
                }
            }
            char chunk[16384];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return ok_ = false, 0;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
};

}  // namespace benchhttp
