#include "update/web_client.hpp"

#include <array>
#include <limits>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/blocking.hpp"
#include "net/dialer.hpp"
#include "net/tls_context.hpp"
#include "net/url.hpp"

namespace korvel::update {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using boost::system::error_code;

struct WebResponse::Connection {
    boost::asio::io_context io;
    std::shared_ptr<ssl::context> tls;  // declared first so it outlives the stream
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> stream;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::buffer_body>> parser;
};

namespace {

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

std::string durationText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
    return std::to_string(limit.count()) + "ms";
}

bool closedEarly(const error_code& ec) {
    return ec == http::error::partial_message || ec == boost::asio::error::eof ||
           ec == boost::asio::error::connection_reset || ec == ssl::error::stream_truncated ||
           ec == http::error::end_of_stream;
}

// The reason of a failed read or write, worded for the user.
std::string ioErrorText(const error_code& ec, std::chrono::milliseconds idleTimeout) {
    if (ec == beast::error::timeout) return "no data received for " + durationText(idleTimeout);
    if (closedEarly(ec)) return "connection closed before the whole answer was received";
    return ec.message();
}

std::string authorityOf(const net::URL& url) {
    const bool v6 = url.host.find(':') != std::string::npos;
    return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

net::DialerSettings systemDialer() {
    net::DialerSettings settings;
    settings.names = net::NameResolution::System;
    return settings;
}

// Asks an http proxy for a tunnel to `target` on a connected stream.
Status openTunnel(WebResponse::Connection& connection, beast::tcp_stream& stream, const net::URL& target,
                  std::chrono::milliseconds idleTimeout) {
    http::request<http::empty_body> request(http::verb::connect, authorityOf(target), 11);
    request.set(http::field::host, authorityOf(target));
    stream.expires_after(idleTimeout);
    error_code ec = net::runOperation(connection.io, [&](auto handler) {
        http::async_write(stream, request, std::move(handler));
    });
    if (ec) return fail("proxy: " + ioErrorText(ec, idleTimeout));
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a tunnel's answer has no body; what follows is the tunnel
    parser.header_limit(kHeaderLimit);
    stream.expires_after(idleTimeout);
    ec = net::runOperation(connection.io, [&](auto handler) {
        http::async_read_header(stream, connection.buffer, parser, std::move(handler));
    });
    if (ec) return fail("proxy: " + ioErrorText(ec, idleTimeout));
    const unsigned status = parser.get().result_int();
    if (status < 200 || status > 299) {
        return fail("proxy refused the tunnel: HTTP " + std::to_string(status));
    }
    if (connection.buffer.size() != 0) return fail("proxy: unexpected bytes after its answer");
    return {};
}

Result<std::unique_ptr<WebResponse::Connection>> connect(const net::URL& url, const WebClientSettings& settings) {
    auto proxy = proxyFor(url, settings.proxy);
    if (!proxy) return std::unexpected(proxy.error());
    auto connection = std::make_unique<WebResponse::Connection>();
    const std::optional<net::URL>& via = *proxy;
    const net::URL& first = via ? *via : url;
    auto socket = net::dialTCP(connection->io, first.host, first.port, systemDialer());
    if (!socket) return std::unexpected(via ? Error::wrap("proxy", socket.error()) : socket.error());
    beast::tcp_stream stream(std::move(*socket));
    if (via) {
        if (auto tunnel = openTunnel(*connection, stream, url, settings.idleTimeout); !tunnel) {
            return std::unexpected(tunnel.error());
        }
    }

    auto tls = net::clientTLSContext();
    if (!tls) return std::unexpected(tls.error());
    connection->tls = *tls;
    connection->stream = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(std::move(stream), *connection->tls);
    SSL* handle = connection->stream->native_handle();
    if (auto prepared = net::prepareTLSConnection(handle, url.host); !prepared) {
        return std::unexpected(prepared.error());
    }
    beast::get_lowest_layer(*connection->stream).expires_after(settings.idleTimeout);
    const error_code ec = net::runOperation(connection->io, [&](auto handler) {
        connection->stream->async_handshake(ssl::stream_base::client, std::move(handler));
    });
    if (ec) {
        if (ec == beast::error::timeout) return fail("TLS handshake: " + ioErrorText(ec, settings.idleTimeout));
        return fail("TLS handshake: " + net::handshakeErrorText(handle, ec));
    }
    return connection;
}

// One request on a new connection, up to the end of the answer's headers.
Result<std::unique_ptr<WebResponse::Connection>> exchange(const net::URL& url, const WebClientSettings& settings) {
    auto connection = connect(url, settings);
    if (!connection) return connection;
    auto& c = **connection;
    auto& lowest = beast::get_lowest_layer(*c.stream);

    http::request<http::empty_body> request(http::verb::get, url.target, 11);
    request.set(http::field::host, url.hostHeader());
    lowest.expires_after(settings.idleTimeout);
    error_code ec = net::runOperation(c.io, [&](auto handler) {
        http::async_write(*c.stream, request, std::move(handler));
    });
    if (ec) return fail("sending the request: " + ioErrorText(ec, settings.idleTimeout));

    for (;;) {
        c.parser.emplace();
        c.parser->header_limit(kHeaderLimit);
        // Executables are large; the caller decides what is too much. (No
        // limit is spelt as the largest one: Boost 1.74 refuses every body
        // with a Content-Length when given boost::none.)
        c.parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        lowest.expires_after(settings.idleTimeout);
        ec = net::runOperation(c.io, [&](auto handler) {
            http::async_read_header(*c.stream, c.buffer, *c.parser, std::move(handler));
        });
        if (ec) {
            if (closedEarly(ec)) return fail("server closed the connection without answering");
            return fail(ioErrorText(ec, settings.idleTimeout));
        }
        // An interim answer (100 Continue and the like) precedes the real one.
        const unsigned status = c.parser->get().result_int();
        if (status < 100 || status > 199) break;
    }
    return connection;
}

bool isRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

WebResponse::WebResponse(std::unique_ptr<Connection> connection, std::chrono::milliseconds idleTimeout)
    : connection_(std::move(connection)), idleTimeout_(idleTimeout) {}
WebResponse::WebResponse(WebResponse&&) noexcept = default;
WebResponse& WebResponse::operator=(WebResponse&&) noexcept = default;
WebResponse::~WebResponse() = default;

// A WebResponse is made only once the answer's header has been read, so
// its parser is always there.
int WebResponse::status() const {
    return static_cast<int>(connection_->parser->get().result_int());  // NOLINT(bugprone-unchecked-optional-access)
}

std::optional<std::uint64_t> WebResponse::contentLength() const {
    const auto length = connection_->parser->content_length();  // NOLINT(bugprone-unchecked-optional-access)
    if (!length) return std::nullopt;
    return *length;
}

Status WebResponse::readBody(const BodySink& sink) {
    auto& c = *connection_;
    auto& lowest = beast::get_lowest_layer(*c.stream);
    std::array<char, kChunkBytes> chunk;
    try {
        while (!c.parser->is_done()) {
            c.parser->get().body().data = chunk.data();
            c.parser->get().body().size = chunk.size();
            lowest.expires_after(idleTimeout_);
            error_code ec = net::runOperation(c.io, [&](auto handler) {
                http::async_read(*c.stream, c.buffer, *c.parser, std::move(handler));
            });
            if (ec == http::error::need_buffer) ec = {};
            const std::size_t received = chunk.size() - c.parser->get().body().size;
            if (received > 0) {
                if (auto taken = sink(std::string_view(chunk.data(), received)); !taken) return taken;
            }
            if (ec) return fail(ioErrorText(ec, idleTimeout_));
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return {};
}

Result<WebResponse> webGet(std::string_view url, const WebClientSettings& settings) {
    std::string current(url);
    auto failure = [&](const Error& cause) {
        return std::unexpected(Error("GET " + current + ": " + cause.text()));
    };
    try {
        for (int redirects = 0;; ++redirects) {
            auto parsed = net::parseURL(current);
            if (!parsed) return failure(parsed.error());
            if (parsed->scheme != "https") return failure(Error("only https addresses are fetched"));
            auto connection = exchange(*parsed, settings);
            if (!connection) return failure(connection.error());
            // exchange hands back a connection only once the header is read.
            const auto& header = (*connection)->parser->get();  // NOLINT(bugprone-unchecked-optional-access)
            const unsigned status = header.result_int();
            const auto location = header.find(http::field::location);
            if (!isRedirect(status) || location == header.end()) {
                return WebResponse(std::move(*connection), settings.idleTimeout);
            }
            if (redirects >= settings.maxRedirects) {
                return failure(Error("stopped after " + std::to_string(settings.maxRedirects) + " redirects"));
            }
            const std::string next = net::resolveReference(*parsed, location->value());
            // Checked here, before the loop dials it, so the error names the
            // address that redirected.
            if (auto target = net::parseURL(next); target && target->scheme != "https") {
                return failure(Error("refused a redirect to an address that is not https"));
            }
            current = next;
        }
    } catch (const std::exception& e) {
        return failure(Error(e.what()));
    }
}

Result<std::string> fetchSmallFile(std::string_view url, const WebClientSettings& settings, std::size_t limit) {
    auto response = webGet(url, settings);
    if (!response) return std::unexpected(response.error());
    if (response->status() != 200) return fail("HTTP " + std::to_string(response->status()));
    // Refused before a byte of the body is read.
    if (response->contentLength() > limit) return fail("answer larger than " + std::to_string(limit) + " bytes");
    std::string body;
    auto read = response->readBody([&](std::string_view chunk) -> Status {
        if (body.size() + chunk.size() > limit) {
            return fail("answer larger than " + std::to_string(limit) + " bytes");
        }
        body.append(chunk);
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return body;
}

}  // namespace korvel::update
