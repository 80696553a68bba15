#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

// An IPv4 or IPv6 address; IPv4 is kept as an IPv4-mapped IPv6 address, so that one type and
// one comparison serve both.
struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};

    // "192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1"; nothing for anything else.
    static std::optional<IpAddress> Parse(std::string_view text);
    static IpAddress FromV4(std::uint32_t hostOrder);
    bool IsV4() const;
    std::string Text() const;
    // What the per-address limits count by: an IPv4 address whole, an IPv6 address by its
    // /64 (one subscriber is usually given a whole /64).
    std::string LimitKey() const;
    bool operator==(const IpAddress&) const = default;
};

// A network: "10.0.0.0/8", "2001:db8::/32", or one address ("192.0.2.7" is a /32).
struct Cidr {
    IpAddress base;
    int prefix = 128;  // in IPv6 bits: an IPv4 /8 is 96 + 8

    static std::optional<Cidr> Parse(std::string_view text);
    bool Contains(const IpAddress& address) const;
    std::string Text() const;
};

bool AnyContains(const std::vector<Cidr>& networks, const IpAddress& address);

// The client's address. Only when the connection's peer is a trusted proxy is X-Forwarded-For
// read (all of its fields joined by commas, in the order received): from its right end, the
// first hop that is not itself a trusted proxy is the client. A hop that is not an address
// ends the walk at the last trusted one, so a forged field can never stand for a client.
IpAddress ClientAddress(const IpAddress& peer, std::string_view forwardedFor,
                        const std::vector<Cidr>& trustedProxies);

}  // namespace lb
