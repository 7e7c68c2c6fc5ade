/*
 * Decides whether an https request goes through the proxy named by HTTPS_PROXY, with the proxy and
 * NO_PROXY values read from the environment by ProxyEnvironment::fromProcess. proxyFor trims the
 * proxy value, asks exemptFromProxy whether the target host and port are excluded, and otherwise
 * checks and parses the proxy address. exemptFromProxy lower-cases the host and the list, then
 * hands each comma-separated entry to entryCovers. entryCovers treats an entry as a CIDR block, an
 * IP address or a domain name, with splitPort and inBlock doing the address work.
 */
#include "update/proxy.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace korvel::update {
namespace {

namespace ip = boost::asio::ip;

// Only A to Z change; bytes outside ASCII pass through unchanged, so matching ignores ASCII case
// only.
std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The upper-case name is tried first. A variable set to an empty string counts as unset, so an
// empty HTTPS_PROXY falls through to https_proxy.
std::string firstSet(const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Only spaces and tabs are removed, such as those after the commas in "a, b"; other whitespace
// stays part of the entry.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Gives four bytes for IPv4 and sixteen for IPv6, most significant first, so bit i of the address
// is in byte i/8.
std::vector<unsigned char> bytesOf(const ip::address& address) {
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return {bytes.begin(), bytes.end()};
    }
    const auto bytes = address.to_v6().to_bytes();
    return {bytes.begin(), bytes.end()};
}

// "10.0.0.0/8" covering `address`.
bool inBlock(const ip::address& address, std::string_view block) {
    // Only called for entries holding a '/', so slash is never npos here.
    const auto slash = block.find('/');
    boost::system::error_code ec;
    const auto network = ip::make_address(std::string(block.substr(0, slash)), ec);
    // An IPv4 host never matches an IPv6 block or the reverse; an IPv4-mapped IPv6 host does not
    // match an IPv4 block.
    if (ec || network.is_v4() != address.is_v4()) return false;
    unsigned bits = 0;
    const auto digits = block.substr(slash + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    const unsigned width = address.is_v4() ? 32 : 128;
    // The prefix length must be all digits and at most the address width; "/0" covers every
    // address of the family.
    if (error != std::errc{} || end != digits.data() + digits.size() || bits > width) return false;
    const auto a = bytesOf(address);
    const auto n = bytesOf(network);
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (i % 8));
        if ((a[i / 8] & mask) != (n[i / 8] & mask)) return false;
    }
    return true;
}

// Splits "name:port" (or "[v6]:port"); the port is 0 when none is given.
std::pair<std::string_view, std::uint16_t> splitPort(std::string_view entry) {
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        // Without a closing bracket, the whole entry is the name and no port is taken.
        if (close == std::string_view::npos) return {entry, 0};
        const auto rest = entry.substr(close + 1);
        unsigned port = 0;
        if (rest.starts_with(':')) std::from_chars(rest.data() + 1, rest.data() + rest.size(), port);
        return {entry.substr(1, close - 1), static_cast<std::uint16_t>(port)};
    }
    const auto colon = entry.rfind(':');
    // More than one colon without brackets is a bare IPv6 address.
    if (colon == std::string_view::npos || entry.find(':') != colon) return {entry, 0};
    unsigned port = 0;
    const auto digits = entry.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // If the text after a single colon is not 0 to 65535 in digits, the entry stays whole, so
    // "host:abc" is matched as a name including ":abc".
    if (error != std::errc{} || end != digits.data() + digits.size() || port > 65535) return {entry, 0};
    return {entry.substr(0, colon), static_cast<std::uint16_t>(port)};
}

bool entryCovers(std::string_view entry, std::string_view host, std::uint16_t port) {
    boost::system::error_code ec;
    // The host is never resolved, so it counts as an address only when its text parses as one, and
    // a CIDR entry never covers a host given by name.
    const auto hostAddress = ip::make_address(std::string(host), ec);
    const bool hostIsAddress = !ec;
    if (entry.find('/') != std::string_view::npos) return hostIsAddress && inBlock(hostAddress, entry);

    const auto [name, entryPort] = splitPort(entry);
    // An entry without a port covers every port; an entry with a port covers only that port.
    if (entryPort != 0 && entryPort != port) return false;
    if (hostIsAddress) {
        const auto entryAddress = ip::make_address(std::string(name), ec);
        return !ec && entryAddress == hostAddress;
    }
    std::string_view domain = name;
    if (domain.starts_with("*.")) domain.remove_prefix(1);
    // A leading dot covers only subdomains: "a.example.com" ends with ".example.com", but
    // "example.com" itself does not.
    if (domain.starts_with('.')) return host.ends_with(domain);
    // Otherwise the entry covers the name itself or any subdomain. For "example.com",
    // "api.example.com" matches because the byte before the suffix is '.', while "badexample.com"
    // does not. Because host ends with domain and differs from it, host is longer, so the index is
    // inside host.
    return host == domain || (host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

ProxyEnvironment ProxyEnvironment::fromProcess() {
    return {firstSet("HTTPS_PROXY", "https_proxy"), firstSet("NO_PROXY", "no_proxy")};
}

bool exemptFromProxy(std::string_view host, std::uint16_t port, std::string_view noProxy) {
    std::string hostName = lowerASCII(host);
    // A trailing dot is dropped from the host and from each entry, so "example.com." and
    // "example.com" match each other.
    if (hostName.ends_with('.')) hostName.pop_back();
    const std::string list = lowerASCII(noProxy);
    std::size_t start = 0;
    // With `<=`, the text after the last comma is still read, even when empty. Empty entries are
    // skipped, so "a,,b" or a trailing comma is harmless, and an empty list ends after one pass.
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string_view entry = trimBlanks(std::string_view(list).substr(start, end - start));
        if (entry.ends_with('.')) entry.remove_suffix(1);
        if (entry == "*") return true;
        if (!entry.empty() && entryCovers(entry, hostName, port)) return true;
        start = end + 1;
    }
    return false;
}

Result<std::optional<net::URL>> proxyFor(const net::URL& target, const ProxyEnvironment& environment) {
    const std::string_view value = trimBlanks(environment.httpsProxy);
    if (value.empty() || exemptFromProxy(target.host, target.port, environment.noProxy)) return std::nullopt;
    const std::string address = value.find("://") == std::string_view::npos ? "http://" + std::string(value)
                                                                              : std::string(value);
    // The scheme check ignores case. Any other scheme is an error rather than a direct connection.
    if (!lowerASCII(address).starts_with("http://")) {
        return fail("unsupported proxy in HTTPS_PROXY: only http:// proxies are supported");
    }
    // Any '@' in the address is refused, even outside the user part, so no error message has to
    // repeat credentials.
    if (address.find('@') != std::string::npos) {
        return fail("unsupported proxy in HTTPS_PROXY: proxy credentials are not supported");
    }
    auto proxy = net::parseURL(address);
    if (!proxy) return fail("invalid proxy address in HTTPS_PROXY");
    return std::optional<net::URL>(std::move(*proxy));
}

}  // namespace korvel::update
