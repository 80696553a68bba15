// The leaderboard server's reading of a request: the HTTP parser with the server's limits,
// then the router and the client address a trusted proxy names. Nothing may crash, and the
// limits must hold for whatever parses.
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Network.h"
#include "Router.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(1024);
    parser.eager(true);
    boost::system::error_code error;
    parser.put(boost::asio::buffer(data, size), error);
    if (error || !parser.is_done()) return 0;
    const auto& message = parser.get();
    if (message.body().size() > 1024) std::abort();
    lb::Router router;
    router.Add("GET", "/v1/{}/players/{}", 1);
    router.Add("PUT", "/v1/{}/leaderboards/{}/scores/{}", 2);
    router.Add("GET", "/v1/{}/leaderboards/{}/scores", 3);
    std::string_view target = message.target();
    auto match = router.Find(message.method_string(), target.substr(0, target.find('?')));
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
