#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/error.hpp"
#include "net/resolver.hpp"

namespace korvel::net {

// Who answers for host names. The API client asks only its fixed resolver
// and dials IPv4 only; downloads from the web host behave like any other
// program on the machine: the system's own lookup (hosts file,
// resolv.conf), IPv4 and IPv6.
enum class NameResolution { FixedResolver, System };

// The network profile a connection is opened with: by default TCP over IPv4
// only, names from the fixed resolver, 30-second connect time-out,
// keep-alive probes after 30 idle seconds.
struct DialerSettings {
    ResolverSettings resolver;
    NameResolution names = NameResolution::FixedResolver;
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::seconds keepAlive{30};
};

// Resolves `host` and connects to the first of its addresses that answers,
// giving the connected socket (blocking mode) on `io`. Fails with texts like
// "dial tcp 1.2.3.4:443: connection refused" or "lookup host: no such host".
// Nothing waits past `deadline`.
Result<boost::asio::ip::tcp::socket> dialTCP(
    boost::asio::io_context& io, std::string_view host, std::uint16_t port, const DialerSettings& settings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace korvel::net
