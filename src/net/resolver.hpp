#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <utility>
#include <boost/asio/ip/address_v4.hpp>

#include "common/error.hpp"

namespace korvel::net {

// Where names are looked up. The program never asks the system's name
// servers: a name the hosts file does not know is sent to one fixed resolver.
struct ResolverSettings {
    std::string server = KORVEL_DNS_RESOLVER;  // "IPv4:port"
    std::chrono::milliseconds timeout{10000};
    std::string hostsFile = "/etc/hosts";
};

// The IPv4 addresses of `host`: an IPv4 literal as it is, else the hosts
// file's entries, else the A records from the configured server. Fails with
// "lookup <host>: <reason>". Stops at `deadline` if that comes first.
Result<std::vector<boost::asio::ip::address_v4>> lookupIPv4(
    std::string_view host, const ResolverSettings& settings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace korvel::net
