/*
 * Opens a connection to a URL's origin in a fixed order: dial the proxy when one is set (the
 * target otherwise), ask the proxy for a CONNECT tunnel, then, for a secure scheme, wrap the
 * socket in TLS, try to resume a stored session with early data, and do the handshake. Every step
 * after the dial goes through runStep, so each is bounded by the step time-out and the overall
 * deadline, and the lowest socket is cancelled at that limit. The returned Connection keeps the
 * TLS context and session tag next to the stream, because the SSL handle refers to both.
 */
#include "net/connection.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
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

// Caps the proxy's answer header, so a proxy that never finishes its header cannot grow the buffer
// without bound.
constexpr std::uint32_t kProxyHeaderLimit = 64 * 1024;

// Runs one step after the dial: within the step time-out, if there is one,
// and never past the deadline.
template <typename Start>
error_code runStep(boost::asio::io_context& io, PlainStream& lowest, const ConnectSettings& settings,
                   Clock::time_point deadline, Start&& start) {
    // Example: with a stepTimeout of 10 s and a deadline 3 s away, the step gets 3 s. A zero
    // stepTimeout leaves the deadline as it is; if that deadline is the maximum, runOperation sets
    // no timer at all.
    if (settings.stepTimeout.count() > 0) deadline = std::min(deadline, Clock::now() + settings.stepTimeout);
    return runOperation(io, std::forward<Start>(start), {&lowest.socket(), deadline});
}

// Brackets an IPv6 literal so its colons stay apart from the port's: host "::1" with port 443
// gives "[::1]:443", while a name gives "name:443".
std::string authorityOf(const URL& url) {
    const bool v6 = url.host.find(':') != std::string::npos;
    return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

// Asks the http proxy at the other end of `stream` for a tunnel to `target`.
Status openTunnel(boost::asio::io_context& io, PlainStream& stream, const URL& target, const ConnectSettings& settings,
                  Clock::time_point deadline) {
    auto failure = [&](const error_code& ec) {
        if (ec == beast::error::timeout) return fail(settings.timedOut("proxy"));
        // cutShort errors (the proxy closed mid-answer) get a readable sentence in place of the
        // library's message.
        return fail("proxy: " + (cutShort(ec) ? std::string("connection closed before the whole answer was received")
                                              : ec.message()));
    };
    // CONNECT takes the authority form as its target; 11 is HTTP/1.1, and the Host header repeats
    // the same authority.
    http::request<http::empty_body> request(http::verb::connect, authorityOf(target), 11);
    request.set(http::field::host, authorityOf(target));
    error_code ec = runStep(io, stream, settings, deadline, [&](auto handler) {
        http::async_write(stream, request, std::move(handler));
    });
    if (ec) return failure(ec);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    // Without skip, the parser would wait for a body and read on into the tunnel.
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
    // Bytes read past the header would belong to the tunnel, but this buffer is dropped and the
    // TLS stream reads from the socket, so they are refused rather than lost.
    if (buffer.size() != 0) return fail("proxy: unexpected bytes after its answer");
    return {};
}

// Writes `data` as TLS 1.3 early data: the ClientHello and the early data
// records, ready for the wire. Asio's engine flushes only what its own
// operations produce, so OpenSSL writes this first flight into a memory BIO
// of ours, which the caller sends; the handshake then goes on as usual.
Result<std::string> earlyFlight(SSL* ssl, std::string_view data) {
    BIO* engineBio = SSL_get_wbio(ssl);
    BIO* memory = BIO_new(BIO_s_mem());
    // The extra reference keeps the engine's BIO alive while SSL_set0_wbio swaps it out for the
    // memory BIO. Setting it back at the end hands that reference over to the SSL handle.
    if (engineBio == nullptr || memory == nullptr || BIO_up_ref(engineBio) != 1) {
        BIO_free(memory);
        return fail("TLS setup: cannot prepare early data");
    }
    SSL_set0_wbio(ssl, memory);
    std::size_t written = 0;
    const int ok = SSL_write_early_data(ssl, data.data(), data.size(), &written);
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(memory, &bytes);
    // Copied before the memory BIO is freed below.
    std::string flight = size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    SSL_set0_wbio(ssl, engineBio);  // frees the memory BIO
    // Checked only after the engine BIO is back, so the SSL handle is whole on either path; the
    // OpenSSL error queue is cleared so these errors do not stay queued for later TLS calls.
    if (ok != 1 || written != data.size()) {
        ERR_clear_error();
        return fail("TLS setup: cannot write early data");
    }
    return flight;
}

// Resumes a stored session when there is one, and sends the early data with
// it when the session allows that much. Gives whether early data went.
Result<bool> resumeSession(boost::asio::io_context& io, SecureStream& secure, Connection& connection, const URL& url,
                           const ConnectSettings& settings, Clock::time_point deadline) {
    // Without a store, every handshake is a full one and no early data is sent.
    if (!settings.sessions) return false;
    SSL* ssl = secure.native_handle();
    // The Connection owns the tag and the SSL handle points to it; its origin is an authority such
    // as "host:443".
    connection.sessionTag = std::make_unique<SessionTag>(SessionTag{settings.sessions, authorityOf(url)});
    tagConnection(ssl, connection.sessionTag.get());
    const SessionPtr session = settings.sessions->take(connection.sessionTag->origin);
    // No stored session, or one OpenSSL rejects, means a full handshake, not an error.
    if (!session || SSL_set_session(ssl, session.get()) != 1) return false;
    const auto room = SSL_SESSION_get_max_early_data(session.get());
    // Early data is sent only when there is some and it fits the session's limit: 300 bytes go
    // with a room of 16384, but nothing goes when the room is 0.
    if (settings.earlyData.empty() || settings.earlyData.size() > room) return false;
    auto flight = earlyFlight(ssl, settings.earlyData);
    // Failing to build the flight is not fatal: the handshake simply goes on without early data.
    if (!flight) return false;
    // The flight is written straight to the TCP socket, before async_handshake, which then picks
    // up after the ClientHello.
    const error_code ec = runStep(io, beast::get_lowest_layer(secure), settings, deadline, [&](auto handler) {
        boost::asio::async_write(beast::get_lowest_layer(secure), boost::asio::buffer(*flight), std::move(handler));
    });
    if (ec == beast::error::timeout) return fail(settings.timedOut("TLS handshake"));
    if (ec) return fail("TLS handshake: " + ec.message());
    return true;
}

}  // namespace

PlainStream& Connection::lowest() {
    return std::visit([](auto& s) -> PlainStream& { return beast::get_lowest_layer(*s); }, stream);
}

Result<Connection> connectURL(boost::asio::io_context& io, const URL& url, const ConnectSettings& settings,
                              Clock::time_point deadline) {
    // When a proxy is set, it is dialled and the URL is reached through its tunnel.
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
    const bool sentEarly = TRY(resumeSession(io, secure, connection, url, settings, deadline));
    const error_code ec = runStep(io, beast::get_lowest_layer(secure), settings, deadline, [&](auto handler) {
        secure.async_handshake(ssl::stream_base::client, std::move(handler));
    });
    if (ec == beast::error::timeout) return fail(settings.timedOut("TLS handshake"));
    if (ec) return fail("TLS handshake: " + handshakeErrorText(ssl, ec));
    // This is true only when early data was both sent and accepted. Otherwise the caller still has
    // to send the request.
    connection.earlyDataAccepted = sentEarly && SSL_get_early_data_status(ssl) == SSL_EARLY_DATA_ACCEPTED;
    // Only a full handshake records the peer certificate's digest for the origin; a resumed one is
    // skipped.
    if (settings.sessions && SSL_session_reused(ssl) != 1) {
        settings.sessions->certificateSeen(connection.sessionTag->origin,
                                           certificateDigest(SSL_get0_peer_certificate(ssl)));
    }
    return connection;
}

}  // namespace korvel::net
