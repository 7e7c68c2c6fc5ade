#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace korvel::net {

// An absolute http, https, ws or wss URL taken apart for dialing.
struct URL {
    std::string scheme;  // lower case
    std::string host;    // lower case, without brackets
    std::uint16_t port = 0;
    std::string target;  // path and query sent on the request line; "/" at least

    bool secure() const { return scheme == "https" || scheme == "wss"; }
    // The Host header: the host, plus the port when it is not the default.
    std::string hostHeader() const;
    // scheme://host[:port]target (no fragment, no user info).
    std::string text() const;
};

// Fails with `parse "<text>": <reason>` for anything that is not an absolute
// URL of those schemes. Bytes that may not appear on a request line are
// percent-encoded in the target.
Result<URL> parseURL(std::string_view text);

// The URL text as a message may show it: user information is hidden
// (`user:***@`, or `***@` when it is one word, which may be a token), since
// a password written into an address must not reach a terminal or a log.
std::string withoutUserinfo(std::string_view text);

// Fails for a base address that paths cannot be appended to: one with a
// query or a fragment would swallow every path joined after it.
Status checkBaseURL(std::string_view base);

// The absolute URL that a redirect's Location value points to from `base`.
std::string resolveReference(const URL& base, std::string_view reference);

}  // namespace korvel::net
