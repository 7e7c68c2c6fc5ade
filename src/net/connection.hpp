// src/net/: the one way to reach a host: URLs, the fixed resolver, the
// dialer, TLS, deadlines, the proxy tunnel and the reading of HTTP answers,
// shared by the API, the terminal and the update.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "common/error.hpp"
#include "net/dialer.hpp"
#include "net/tls_sessions.hpp"
#include "net/url.hpp"

namespace korvel::net {

using PlainStream = boost::beast::tcp_stream;
using SecureStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// A connection to one URL's origin, ready for HTTP or a WebSocket: the TLS
// handshake is done for https and wss.
struct Connection {
    std::shared_ptr<boost::asio::ssl::context> tls;  // declared first so it outlives the stream
    std::unique_ptr<SessionTag> sessionTag;          // likewise: the SSL handle points to it
    std::variant<std::unique_ptr<PlainStream>, std::unique_ptr<SecureStream>> stream;
    // The server took ConnectSettings::earlyData with the handshake: the
    // request is on its way and must not be sent again.
    bool earlyDataAccepted = false;

    PlainStream& lowest();
};

// How a connection is opened: who answers for names (the dialer), whether
// through a proxy, and how the steps after the dial are timed and worded.
struct ConnectSettings {
    DialerSettings dialer;
    // An http proxy asked for a tunnel (CONNECT) to the URL's origin; none:
    // straight there.
    std::optional<URL> proxy;
    // How long each step after the dial (the proxy's tunnel, the TLS
    // handshake) may take; zero: only the deadline limits them.
    std::chrono::milliseconds stepTimeout{0};
    // The error of a step that ran out of time, given the step's name
    // ("proxy", "TLS handshake"): each caller words its own time limit.
    std::function<std::string(std::string_view step)> timedOut;
    // TLS sessions to resume from and to keep for the next run; none: every
    // handshake is a full one.
    std::shared_ptr<TLSSessionStore> sessions;
    // A request that may go with a resumed TLS 1.3 handshake as early data:
    // only one that is safe to receive twice (a GET without a body), since
    // early data can be replayed by whoever sees it pass.
    std::string earlyData;
};

// Dials `url` (or the proxy), opens the tunnel and does the TLS handshake
// for a secure scheme, all on `io` and nothing past `deadline`. Fails with
// the dialer's error ("proxy: " before it when dialling the proxy), "proxy
// refused the tunnel: HTTP 407", "TLS handshake: certificate verify
// failed: ...", or the caller's text for a step that ran out of time.
Result<Connection> connectURL(
    boost::asio::io_context& io, const URL& url, const ConnectSettings& settings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace korvel::net
