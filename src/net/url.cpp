/*
 * Takes absolute http, https, ws and wss URLs apart into scheme, host, port and an escaped request
 * target. It rebuilds the Host header and printable text from those parts, and masks user
 * information in any URL text shown in messages. checkBaseURL refuses bases with a query or
 * fragment. resolveReference turns a redirect's Location value into an absolute URL against a
 * parsed base, merging relative paths and removing dot segments.
 */
#include "net/url.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/text.hpp"

namespace korvel::net {
namespace {

// parseURL admits only four schemes, so anything but https and wss here is http or ws.
std::uint16_t defaultPort(std::string_view scheme) {
    return scheme == "https" || scheme == "wss" ? 443 : 80;
}

// Matches control bytes, space, DEL, every non-ASCII byte and the listed delimiters; '%' is not
// matched, so escapes already in the target pass through unchanged.
bool needsEscapeOnRequestLine(unsigned char c) {
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
           c == '`' || c == '{' || c == '|' || c == '}';
}

std::string escapeTarget(std::string_view target) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(target.size());
    // Each matched byte becomes '%' and two upper-case hex digits, e.g. a space becomes "%20" and
    // byte 0xC3 becomes "%C3".
    for (unsigned char c : target) {
        if (needsEscapeOnRequestLine(c)) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Upper case is absent because the host is lower-cased before this check; ':' admits bracketed
// IPv6 literals.
bool validHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path) {
    // Example: "/a/b/../c" becomes "/a/c". "/a/b/.." becomes "/a/" because a final ".." or "."
    // keeps the trailing slash, and "/.." at the root becomes "/". Text not starting with '/' is
    // returned unchanged.
    std::vector<std::string_view> segments;
    std::size_t start = 1;
    if (path.empty() || path.front() != '/') return std::string(path);
    bool trailingSlash = false;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(start, end - start);
        trailingSlash = false;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            trailingSlash = true;
        } else if (segment == ".") {
            trailingSlash = true;
        } else {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) out.append("/").append(segment);
    if (trailingSlash || out.empty()) out += '/';
    return out;
}

}  // namespace

// Example: host "::1", port 8443 and scheme https give "[::1]:8443"; host example.com on port 443
// gives just "example.com".
std::string URL::hostHeader() const {
    // An IPv6 literal keeps its brackets, or its colons would read as a port.
    std::string name = host.find(':') == std::string::npos ? host : "[" + host + "]";
    if (port == defaultPort(scheme)) return name;
    return name + ":" + std::to_string(port);
}

// The target is not escaped again; parseURL already escaped it.
std::string URL::text() const {
    return scheme + "://" + hostHeader() + target;
}

std::string withoutUserinfo(std::string_view text) {
    const auto schemeEnd = text.find("://");
    const std::size_t start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    // Up to the first slash, not the first '?' or '#': a password may hold
    // those, and a query's '@' hidden by mistake costs nothing.
    const auto authorityEnd = std::min(text.find('/', start), text.size());
    const auto at = text.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(text);
    const auto userinfo = text.substr(start, at - start);
    const auto colon = userinfo.find(':');
    std::string out(text.substr(0, start));
    if (colon != std::string_view::npos) out.append(userinfo.substr(0, colon)).append(":");
    out.append("***").append(text.substr(at));
    return out;
}

// Any '?' or '#' after the scheme fails, wherever it sits in the path; the message masks user
// information.
Status checkBaseURL(std::string_view base) {
    const auto schemeEnd = base.find("://");
    const std::size_t start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    if (base.find_first_of("?#", start) == std::string_view::npos) return {};
    return fail("invalid API URL \"" + withoutUserinfo(base) +
                "\": a base URL cannot have a query (?) or a fragment (#)");
}

Result<URL> parseURL(std::string_view text) {
    auto invalid = [&](std::string_view reason) {
        return fail("parse \"" + withoutUserinfo(text) + "\": " + std::string(reason));
    };
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return invalid("missing protocol scheme");
    URL url;
    url.scheme = lowerASCII(text.substr(0, schemeEnd));
    if (url.scheme != "http" && url.scheme != "https" && url.scheme != "ws" && url.scheme != "wss") {
        return invalid("unsupported protocol scheme \"" + url.scheme + "\"");
    }
    auto rest = text.substr(schemeEnd + 3);
    if (const auto fragment = rest.find('#'); fragment != std::string_view::npos) rest = rest.substr(0, fragment);
    const auto authorityEnd = rest.find_first_of("/?");
    const auto authority = rest.substr(0, authorityEnd);
    std::string_view target = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    // An '@' anywhere in the authority is refused rather than masked.
    if (authority.find('@') != std::string_view::npos) return invalid("user information in the URL is not supported");

    std::string_view hostPart = authority;
    std::string_view portPart;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return invalid("missing ']' in host");
        hostPart = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return invalid("invalid port after host");
            portPart = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
    }
    url.host = lowerASCII(hostPart);
    if (url.host.empty()) return invalid("missing host");
    if (!std::all_of(url.host.begin(), url.host.end(), validHostByte)) return invalid("invalid character in host name");
    url.port = defaultPort(url.scheme);
    // from_chars takes no sign and must consume the whole text; zero, values over 65535 and
    // overflow all fail. "h:" leaves the port empty and therefore the default.
    if (!portPart.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(portPart.data(), portPart.data() + portPart.size(), value);
        if (ec != std::errc{} || end != portPart.data() + portPart.size() || value == 0 || value > 65535) {
            return invalid("invalid port \":" + std::string(portPart) + "\" after host");
        }
        url.port = static_cast<std::uint16_t>(value);
    }
    url.target = target.empty() || target.front() == '?' ? std::string("/").append(target) : std::string(target);
    url.target = escapeTarget(url.target);
    return url;
}

// A scheme before any '/' or '?' marks an absolute reference, returned as it is. "//host/p" takes
// the base scheme, an empty reference keeps the base target, and "?q" replaces only the query.
// Other paths are merged with the base path's directory: base "/a/b?x" with "c/../d?y" gives
// "/a/d?y". The result is not escaped here.
std::string resolveReference(const URL& base, std::string_view reference) {
    if (const auto fragment = reference.find('#'); fragment != std::string_view::npos) {
        reference = reference.substr(0, fragment);
    }
    const auto colon = reference.find(':');
    const auto firstDelimiter = reference.find_first_of("/?");
    if (colon != std::string_view::npos && colon > 0 && (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
        return std::string(reference);  // already absolute
    }
    const std::string origin = base.scheme + "://" + base.hostHeader();
    if (reference.starts_with("//")) return base.scheme + ":" + std::string(reference);
    const auto baseQuery = base.target.find('?');
    const std::string basePath = base.target.substr(0, baseQuery);
    if (reference.empty()) return origin + base.target;
    if (reference.front() == '?') return origin + basePath + std::string(reference);
    const auto query = reference.find('?');
    std::string path(reference.substr(0, query));
    const std::string queryText = query == std::string_view::npos ? "" : std::string(reference.substr(query));
    // path is non-empty here: the reference is neither empty nor starts with '?', so its query
    // cannot start at position 0.
    if (path.front() != '/') path = basePath.substr(0, basePath.rfind('/') + 1) + path;
    return origin + removeDotSegments(path) + queryText;
}

}  // namespace korvel::net
