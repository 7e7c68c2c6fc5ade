/*
 * Opens a TCP connection to a host within a deadline. It resolves IPv4 addresses through
 * lookupIPv4 and tries them in order. Each try is a non-blocking connect, polled until that
 * address's share of the remaining connect time runs out. The first socket that connects gets TCP
 * keep-alive and is returned. If none connects, the first error seen is returned, worded as "dial
 * tcp addr:port: reason".
 */
#include "net/dialer.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace korvel::net {
namespace {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::tcp;

std::string endpointText(const tcp::endpoint& endpoint) {
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

Error dialError(const tcp::endpoint& endpoint, std::string_view reason) {
    return Error("dial tcp " + endpointText(endpoint) + ": " + std::string(reason));
}

Status enableKeepAlive(tcp::socket& socket, std::chrono::seconds period) {
    const int fd = socket.native_handle();
    const int on = 1;
    // Idle time and probe interval both use this period: with 30 s, the first probe follows 30 s
    // of silence and the next ones come every 30 s. The probe count stays at the system's default.
    const int seconds = static_cast<int>(period.count());
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds) != 0) {
        return fail(std::string("set keep-alive: ") + std::strerror(errno));
    }
    return {};
}

// Asio's blocking connect has no time-out, so the connect is started
// non-blocking and waited for with poll.
Status connectWithin(tcp::socket& socket, const tcp::endpoint& endpoint, Clock::time_point deadline) {
    boost::system::error_code ec;
    // IPv4 only, matching the addresses lookupIPv4 returns.
    socket.open(tcp::v4(), ec);
    if (ec) return std::unexpected(dialError(endpoint, ec.message()));
    socket.non_blocking(true, ec);
    if (ec) return std::unexpected(dialError(endpoint, ec.message()));
    const int fd = socket.native_handle();
    // A connect that succeeds at once skips the wait.
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(dialError(endpoint, systemErrorText(errno)));
        for (;;) {
            // Rounding up keeps a remaining fraction of a millisecond from becoming a zero-length
            // poll; the loop ends only once the deadline has truly passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::unexpected(dialError(endpoint, "i/o timeout"));
            pollfd pfd{fd, POLLOUT, 0};
            // Waits are capped at 60 s per poll and the loop goes on; EINTR just polls again.
            const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return std::unexpected(dialError(endpoint, systemErrorText(errno)));
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        // Writability only means the attempt ended; SO_ERROR tells whether it succeeded or failed,
        // for example with ECONNREFUSED.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
        if (soError != 0) return std::unexpected(dialError(endpoint, systemErrorText(soError)));
    }
    // Restores blocking mode before the socket is handed back.
    socket.non_blocking(false, ec);
    if (ec) return std::unexpected(dialError(endpoint, ec.message()));
    return {};
}

}  // namespace

Result<tcp::socket> dialTCP(boost::asio::io_context& io, std::string_view host, std::uint16_t port,
                            const DialerSettings& settings, Clock::time_point deadline) {
    const auto addresses = TRY(lookupIPv4(host, settings.resolver, deadline));

    // connectTimeout bounds all the addresses together and never stretches past the caller's
    // deadline.
    const auto connectDeadline = std::min(deadline, Clock::now() + settings.connectTimeout);
    std::optional<Error> firstError;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Like any dialer with several addresses, each gets an equal share of
        // the time that is left, so one dead address cannot use it all.
        const auto now = Clock::now();
        if (now >= connectDeadline) break;
        // Example: with 3 addresses and 6 s left, the first gets 2 s. If it is refused after 0.5
        // s, the remaining 5.5 s are split between 2 addresses, 2.75 s each.
        const auto share = (connectDeadline - now) / static_cast<long>(addresses.size() - i);
        const tcp::endpoint endpoint(addresses[i], port);
        tcp::socket socket(io);
        auto connected = connectWithin(socket, endpoint, now + share);
        if (connected) {
            if (auto keepAlive = enableKeepAlive(socket, settings.keepAlive); !keepAlive) {
                return std::unexpected(dialError(endpoint, keepAlive.error().text()));
            }
            return socket;
        }
        // The first address's error is kept and reported, even when later ones fail too.
        if (!firstError) firstError = connected.error();
    }
    if (firstError) return std::unexpected(*firstError);
    // Reached only when the connect time ran out before any try was made; it is reported against
    // the first address.
    return std::unexpected(dialError(tcp::endpoint(addresses[0], port), "i/o timeout"));
}

}  // namespace korvel::net
