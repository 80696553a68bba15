#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Async.h"
#include "Network.h"

namespace lb {

// A request as the API sees it, read whole and within every limit.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;  // after '?', without it
    std::string authorization;
    std::string body;
    IpAddress client;  // the peer, or whom a trusted proxy forwarded for
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string route = "none";  // for the metrics
};

inline HttpResponse MakeResponse(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

using HttpHandler = std::function<asio::awaitable<HttpResponse>(HttpRequest)>;

}  // namespace lb
