#include "net/connection.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/blocking.hpp"
#include "net/http_answer.hpp"
#include "net/tls_context.hpp"

namespace korvel::net {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr std::uint32_t kProxyHeaderLimit = 64 * 1024;

// Runs one step after the dial: within the step time-out, if there is one,
// and never past the deadline.
template <typename Start>
error_code runStep(boost::asio::io_context& io, PlainStream& lowest, const ConnectSettings& settings,
                   Clock::time_point deadline, Start&& start) {
    if (settings.stepTimeout.count() > 0) deadline = std::min(deadline, Clock::now() + settings.stepTimeout);
    return runOperation(io, std::forward<Start>(start), {&lowest.socket(), deadline});
}

std::string authorityOf(const URL& url) {
    const bool v6 = url.host.find(':') != std::string::npos;
    return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

// Asks the http proxy at the other end of `stream` for a tunnel to `target`.
Status openTunnel(boost::asio::io_context& io, PlainStream& stream, const URL& target, const ConnectSettings& settings,
                  Clock::time_point deadline) {
    auto failure = [&](const error_code& ec) {
        if (ec == beast::error::timeout) return fail(settings.timedOut("proxy"));
        return fail("proxy: " + (cutShort(ec) ? std::string("connection closed before the whole answer was received")
                                              : ec.message()));
    };
    http::request<http::empty_body> request(http::verb::connect, authorityOf(target), 11);
    request.set(http::field::host, authorityOf(target));
    error_code ec = runStep(io, stream, settings, deadline, [&](auto handler) {
        http::async_write(stream, request, std::move(handler));
    });
    if (ec) return failure(ec);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a tunnel's answer has no body; what follows is the tunnel
    parser.header_limit(kProxyHeaderLimit);
    ec = runStep(io, stream, settings, deadline, [&](auto handler) {
        http::async_read_header(stream, buffer, parser, std::move(handler));
    });
    if (ec) return failure(ec);
    const unsigned status = parser.get().result_int();
    if (status < 200 || status > 299) {
        return fail("proxy refused the tunnel: HTTP " + std::to_string(status));
    }
    if (buffer.size() != 0) return fail("proxy: unexpected bytes after its answer");
    return {};
}

}  // namespace

PlainStream& Connection::lowest() {
    return std::visit([](auto& s) -> PlainStream& { return beast::get_lowest_layer(*s); }, stream);
}

Result<Connection> connectURL(boost::asio::io_context& io, const URL& url, const ConnectSettings& settings,
                              Clock::time_point deadline) {
    const URL& first = settings.proxy ? *settings.proxy : url;
    auto socket = dialTCP(io, first.host, first.port, settings.dialer, deadline);
    if (!socket) return std::unexpected(settings.proxy ? Error::wrap("proxy", socket.error()) : socket.error());
    auto plain = std::make_unique<PlainStream>(std::move(*socket));
    if (settings.proxy) TRY(openTunnel(io, *plain, url, settings, deadline));

    Connection connection;
    if (!url.secure()) {
        connection.stream = std::move(plain);
        return connection;
    }
    connection.tls = TRY(clientTLSContext());
    auto& secure = *connection.stream.emplace<std::unique_ptr<SecureStream>>(
        std::make_unique<SecureStream>(std::move(*plain), *connection.tls));
    SSL* ssl = secure.native_handle();
    TRY(prepareTLSConnection(ssl, url.host));
    const error_code ec = runStep(io, beast::get_lowest_layer(secure), settings, deadline, [&](auto handler) {
        secure.async_handshake(ssl::stream_base::client, std::move(handler));
    });
    if (ec == beast::error::timeout) return fail(settings.timedOut("TLS handshake"));
    if (ec) return fail("TLS handshake: " + handshakeErrorText(ssl, ec));
    return connection;
}

}  // namespace korvel::net
