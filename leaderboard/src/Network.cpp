/*
 * Parses addresses and networks and works out which address a request came from. IPv4 is held in
 * mapped form, ::ffff:a.b.c.d, so parsing, matching and comparing work on the same 16 bytes.
 * ClientAddress ties it together: it parses forwarded hops from the right and checks each against
 * the trusted networks.
 */
#include "Network.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace lb {

namespace {

// The result is a view into the caller's text and lives no longer than that.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A hop of X-Forwarded-For as proxies write it: an address, maybe bracketed ("[2001:db8::1]")
// or with a port ("192.0.2.1:5678", "[2001:db8::1]:80").
std::optional<IpAddress> ParseHop(std::string_view hop) {
    hop = Trim(hop);
    if (!hop.empty() && hop.front() == '[') {
        size_t close = hop.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[2001:db8::1]:80" this passes on the 11 characters between the brackets; what
        // follows the bracket is not looked at.
        return IpAddress::Parse(hop.substr(1, close - 1));
    }
    // The whole hop goes first, because a bare IPv6 address is full of colons. Only a hop with
    // exactly one colon is then cut as address and port.
    if (auto whole = IpAddress::Parse(hop)) return whole;
    size_t colon = hop.find(':');
    if (colon != std::string_view::npos && hop.find(':', colon + 1) == std::string_view::npos) {
        return IpAddress::Parse(hop.substr(0, colon));  // IPv4 with a port
    }
    return std::nullopt;
}

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    // inet_pton needs a terminated string; no address is longer than this.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN] = {};
    std::memcpy(buffer, text.data(), text.size());
    IpAddress address;
    in_addr v4{};
    if (inet_pton(AF_INET, buffer, &v4) == 1) return FromV4(ntohl(v4.s_addr));
    if (inet_pton(AF_INET6, buffer, address.bytes.data()) == 1) return address;
    return std::nullopt;
}

IpAddress IpAddress::FromV4(std::uint32_t hostOrder) {
    IpAddress address;
    address.bytes[10] = 0xff;
    address.bytes[11] = 0xff;
    // Highest byte first: 0xC0000201 fills bytes 12 to 15 with 192, 0, 2, 1.
    for (int i = 0; i < 4; ++i) address.bytes[12 + i] = (hostOrder >> (24 - 8 * i)) & 0xff;
    return address;
}

bool IpAddress::IsV4() const {
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0) return false;
    }
    return bytes[10] == 0xff && bytes[11] == 0xff;
}

std::string IpAddress::Text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (IsV4()) {
        inet_ntop(AF_INET, bytes.data() + 12, buffer, sizeof buffer);
    } else {
        inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    }
    return buffer;
}

std::string IpAddress::LimitKey() const {
    // IPv4 must leave here: its first eight bytes are zero in mapped form, so the cut below would
    // put every IPv4 client under the one key "::/64".
    if (IsV4()) return Text();
    IpAddress network = *this;
    std::fill(network.bytes.begin() + 8, network.bytes.end(), 0);
    return network.Text() + "/64";
}

std::optional<Cidr> Cidr::Parse(std::string_view text) {
    text = Trim(text);
    size_t slash = text.find('/');
    auto base = IpAddress::Parse(text.substr(0, slash));
    if (!base) return std::nullopt;
    Cidr cidr{*base, 128};
    if (slash == std::string_view::npos) return cidr;
    std::string_view bits = text.substr(slash + 1);
    int prefix = -1;
    auto [end, failure] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
    int most = base->IsV4() ? 32 : 128;
    // The number must use up all the text after the slash, so "/", "/8x" and an overflowing value
    // are refused, as is "/33" for IPv4.
    if (bits.empty() || failure != std::errc() || end != bits.data() + bits.size() || prefix < 0 ||
        prefix > most) {
        return std::nullopt;
    }
    cidr.prefix = base->IsV4() ? 96 + prefix : prefix;
    return cidr;
}

bool Cidr::Contains(const IpAddress& address) const {
    int bits = prefix;
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        // With prefix 108 (IPv4 /12), thirteen bytes are compared whole and the next under 0xf0.
        // Both sides are masked, so host bits left in base do no harm.
        std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((address.bytes[i] & mask) != (base.bytes[i] & mask)) return false;
    }
    return true;
}

std::string Cidr::Text() const {
    return base.Text() + "/" + std::to_string(base.IsV4() ? prefix - 96 : prefix);
}

bool AnyContains(const std::vector<Cidr>& networks, const IpAddress& address) {
    for (const Cidr& n : networks) {
        if (n.Contains(address)) return true;
    }
    return false;
}

IpAddress ClientAddress(const IpAddress& peer, std::string_view forwardedFor,
                        const std::vector<Cidr>& trustedProxies) {
    if (!AnyContains(trustedProxies, peer)) return peer;
    IpAddress client = peer;
    while (!Trim(forwardedFor).empty()) {
        size_t comma = forwardedFor.rfind(',');
        std::string_view hop =
            comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
        forwardedFor = comma == std::string_view::npos ? "" : forwardedFor.substr(0, comma);
        auto address = ParseHop(hop);
        if (!address) break;
        client = *address;
        if (!AnyContains(trustedProxies, client)) break;
    }
    return client;
}

}  // namespace lb
