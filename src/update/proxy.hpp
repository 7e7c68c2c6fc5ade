#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "net/url.hpp"

namespace korvel::update {

// The proxy settings of the environment, as curl, wget and most language
// runtimes read them. Upper case wins over lower case when both are set.
struct ProxyEnvironment {
    std::string httpsProxy;  // HTTPS_PROXY / https_proxy
    std::string noProxy;     // NO_PROXY / no_proxy

    static ProxyEnvironment fromProcess();
};

// Whether NO_PROXY exempts `host` (lower case, no brackets) on `port`. The
// list is separated by commas; "*" exempts everything; an entry is an IP
// address, a CIDR block, or a domain name that covers itself and its
// subdomains ("example.com"), or only its subdomains with a leading dot
// (".example.com", also "*.example.com"); any entry may end in ":port".
bool exemptFromProxy(std::string_view host, std::uint16_t port, std::string_view noProxy);

// The proxy an https request to `target` goes through, or none. A proxy
// address without a scheme means http://. Only http:// proxies are spoken
// to (with CONNECT); any other proxy address is an error, never a silent
// direct connection. Errors never repeat the address, which may hold a
// password.
Result<std::optional<net::URL>> proxyFor(const net::URL& target, const ProxyEnvironment& environment);

}  // namespace korvel::update
