#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <utility>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "common/error.hpp"

namespace korvel::net {

// Where names are looked up. The program never asks the system's name
// servers: a name the hosts file does not know is sent to one fixed resolver.
struct ResolverSettings {
    std::string server = KORVEL_DNS_RESOLVER;  // "IPv4:port"
    std::chrono::milliseconds timeout{10000};
    std::string hostsFile = "/etc/hosts";
    // Every command is a process of its own and would ask the server about
    // the same API host each time: this file carries the server's answers
    // from one to the next, each for its records' TTL but five minutes at
    // most. Empty: nothing is kept, every lookup asks.
    std::string cacheFile;
};

// The IPv4 addresses of `host`: an IPv4 literal as it is, else the hosts
// file's entries, else the A records from the configured server (or from
// the cache file, while its answer is fresh). Fails with
// "lookup <host>: <reason>". Stops at `deadline` if that comes first.
Result<std::vector<boost::asio::ip::address_v4>> lookupIPv4(
    std::string_view host, const ResolverSettings& settings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The addresses the system's own lookup gives `host` (getaddrinfo: the
// hosts file, then the name servers of resolv.conf), IPv4 and IPv6. Fails
// with "lookup <host>: <reason>". The system sets its own time limits.
Result<std::vector<boost::asio::ip::address>> lookupSystem(std::string_view host);

}  // namespace korvel::net
