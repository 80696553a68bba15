// The leaderboard server's reading of a request: the HTTP parser with the server's limits (the
// body's set by the route once the header is read), then the router and the client address a
// trusted proxy names. Nothing may crash, and the limits must hold for whatever parses.
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Network.h"
#include "Requests.h"
#include "Router.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(lb::kMaxRecordBytes);
    boost::system::error_code error;
    size_t used = parser.put(boost::asio::buffer(data, size), error);
    if (error || !parser.is_header_done()) return 0;
    const size_t limit = lb::BodyLimit(parser.get().method_string(), parser.get().target());
    auto length = parser.content_length();
    if (length && *length > limit) return 0;  // refused before the body is read
    parser.body_limit(limit);
    parser.eager(true);
    while (!error && !parser.is_done() && used < size) {
        size_t taken = parser.put(boost::asio::buffer(data + used, size - used), error);
        if (taken == 0) break;
        used += taken;
    }
    if (error || !parser.is_done()) return 0;
    const auto& message = parser.get();
    if (message.body().size() > limit) std::abort();
    lb::Router router;
    router.Add("GET", "/v1/{}/players/{}", 1);
    router.Add("PUT", "/v1/{}/leaderboards/{}/scores/{}", 2);
    router.Add("GET", "/v1/{}/leaderboards/{}/scores", 3);
    router.Add("POST", "/v1/{}/rounds", 4);
    router.Add("PUT", "/v1/{}/rounds/{}", 5);
    router.Add("PUT", "/v1/{}/players/{}/name", 6);
    std::string_view target = message.target();
    auto match = router.Find(message.method_string(), target.substr(0, target.find('?')));
    lb::BoardQuery query;
    if (size_t question = target.find('?');
        question != std::string_view::npos &&
        lb::ReadBoardQuery(target.substr(question + 1), query).empty() &&
        (query.limit < 1 || query.limit > 1000)) {
        std::abort();
    }
    for (std::string_view part : match.parts) {
        if (part.empty() || part.find('/') != std::string_view::npos) std::abort();
    }
    std::vector<lb::Cidr> proxies{*lb::Cidr::Parse("127.0.0.0/8"), *lb::Cidr::Parse("::1")};
    auto peer = *lb::IpAddress::Parse("127.0.0.1");
    lb::IpAddress client = lb::ClientAddress(peer, message["X-Forwarded-For"], proxies);
    // Whoever it names parses back to itself.
    auto again = lb::IpAddress::Parse(client.Text());
    if (!again || !(*again == client)) std::abort();
    return 0;
}
