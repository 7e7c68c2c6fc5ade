// Addresses: parsing, redirects, joining a path and escaping a query value.
#include <string>

#include "api/client.hpp"
#include "net/url.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

// The four fields that must survive a round trip through text(): scheme, host, port and target.
bool sameURL(const net::URL& a, const net::URL& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.target == b.target;
}

// A target is fit only when it is non-empty, starts with '/', and holds no space, control byte,
// DEL, byte of 0x80 or above, or '#'.
bool fitForRequestLine(std::string_view target) {
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '#') return false;
    }
    return !target.empty() && (target.front() == '/');
}

// Any URL that parses has a host and a non-zero port, and its own text() parses back to the same
// four fields.
void checkParse(std::string_view text) {
    const auto url = net::parseURL(text);
    if (!url) return;
    require(url->port != 0 && !url->host.empty(), "a parsed URL lacks a host or a port");
    require(fitForRequestLine(url->target), "a parsed target cannot go on a request line");
    const auto again = net::parseURL(url->text());
    require(again && sameURL(*again, *url), "a URL does not read back from its own text");
}

// A redirect to a path stays with the origin it came from.
void checkRedirect(std::string_view reference) {
    // The bases cover an IPv4 host with a port and a query, an https host whose path ends in '/',
    // and a bracketed IPv6 host with no port.
    for (const char* baseText : {"http://127.0.0.1:8080/a/b?q=1", "https://api.example.test/v1/", "http://[::1]/x/y"}) {
        const auto base = net::parseURL(baseText);
        require(base.has_value(), "a fixed base does not parse");
        const std::string resolved = net::resolveReference(*base, reference);
        checkParse(resolved);
        // A reference counts as relative when it has no ':' and does not start with "//": "../c?x"
        // is relative, while "//other/x" and "mailto:x" are not.
        const bool relative = reference.find(':') == std::string_view::npos && !reference.starts_with("//");
        if (!relative) continue;
        const auto next = net::parseURL(resolved);
        if (!next) continue;
        require(next->scheme == base->scheme && next->host == base->host && next->port == base->port,
                "a relative redirect leaves the origin");
    }
}

// The input splits at its first newline into a base and a path; with no newline the path is empty.
void checkJoin(std::string_view text) {
    const auto cut = text.find('\n');
    const std::string_view base = text.substr(0, cut);
    const std::string_view path = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    std::string_view head = base, tail = path;
    // Only one slash is dropped from each side, so "a//" and "//b" are expected to join as "a/" +
    // "/" + "/b", giving "a///b".
    if (head.ends_with('/')) head.remove_suffix(1);
    if (tail.starts_with('/')) tail.remove_prefix(1);
    require(api::joinURL(base, path) == std::string(head) + "/" + std::string(tail),
            "a joined URL has not exactly one slash at the seam");
}

// Only uppercase hex digits are accepted, so an escape such as "%2f" fails the check below.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void checkQueryEscape(std::string_view value) {
    const std::string escaped = api::queryEscape(value);
    std::string decoded;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            decoded += c;
        } else if (c == '+') {
            decoded += ' ';
        } else {
            // The bound check makes sure both hex digits exist before they are read. For example,
            // "%20" decodes to a space.
            require(c == '%' && i + 2 < escaped.size() && hexValue(escaped[i + 1]) >= 0 &&
                        hexValue(escaped[i + 2]) >= 0,
                    "an escaped query value holds a bare reserved byte");
            decoded += static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]));
            i += 2;
        }
    }
    require(decoded == value, "an escaped query value does not decode to itself");
}

}  // namespace

// The same input goes through all four checks in turn.
void fuzzURL(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    checkParse(text);
    checkRedirect(text);
    checkJoin(text);
    checkQueryEscape(text);
}

}  // namespace korvel::fuzz
