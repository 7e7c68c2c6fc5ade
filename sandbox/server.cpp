#include "server.hpp"

#include <chrono>
#include <cstdio>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>

#include "envelope.hpp"
#include "exchange.hpp"
#include "request_log.hpp"
#include "shell_access.hpp"
#include "terminal_session.hpp"
#include "url.hpp"

namespace korvel::sandbox {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t bodyLimit = 1 << 20;
// A control request may carry a whole account's state: 100,000 VPS take
// about 45 MB. Still bounded, as anything a socket hands us must be.
constexpr std::uint64_t controlBodyLimit = std::uint64_t{256} << 20;
constexpr std::string_view controlPrefix = "/__sandbox/";
constexpr std::uint32_t headerLimit = 64 << 10;
constexpr auto idleTimeout = std::chrono::seconds(120);
constexpr auto handshakeTimeout = std::chrono::seconds(10);
constexpr auto lingerTimeout = std::chrono::seconds(2);

auto awaitWith(beast::error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

void writeLog(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
}

ApiRequest toApiRequest(const http::request<http::string_body>& message) {
    ApiRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    splitTarget(request.target, request.path, request.query);
    for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.authorization = std::string(message[http::field::authorization]);
    request.body = message.body();
    return request;
}

// The status that answers a request the parser refused, or 0 when the peer
// merely went away and there is no one to answer.
int statusForReadError(const beast::error_code& ec) {
    if (ec == http::error::body_limit) return 413;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
    if (ec.category() == http::make_error_code(http::error::bad_method).category()) return 400;
    return 0;
}

bool mayCarryBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

template <class Stream>
void closeTransport(Stream& stream) {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(stream).socket();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

// Closing with unread input makes the kernel reset the connection, which can
// destroy the answer before the client reads it; so stop sending, swallow
// what is still coming for a moment, then close.
template <class Stream>
asio::awaitable<void> lingeringClose(Stream& stream) {
    auto& lowest = beast::get_lowest_layer(stream);
    beast::error_code ec;
    lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
    lowest.expires_after(lingerTimeout);
    char sink[4096];
    while (!ec) co_await lowest.async_read_some(asio::buffer(sink), awaitWith(ec));
    closeTransport(stream);
}

template <class Stream>
asio::awaitable<bool> writeResponse(Stream& stream, unsigned version, bool keepAlive, const ApiResponse& answer) {
    http::response<http::string_body> response;
    response.version(version);
    response.result(static_cast<unsigned>(answer.status));
    response.set(http::field::server, "korvel-sandbox");
    response.set(http::field::content_type, answer.contentType);
    response.keep_alive(keepAlive);
    if (mayCarryBody(answer.status)) response.body() = answer.body;
    response.prepare_payload();
    beast::get_lowest_layer(stream).expires_after(idleTimeout);
    beast::error_code ec;
    co_await http::async_write(stream, response, awaitWith(ec));
    co_return !ec;
}

// Announces the whole body but sends only its first half, then closes.
template <class Stream>
asio::awaitable<void> writeTruncated(Stream& stream, const ApiResponse& answer) {
    const std::string sent = answer.body.substr(0, answer.body.size() / 2);
    const std::size_t announced = std::max(answer.body.size(), sent.size() + 1);
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    std::string raw = fmt::format(
        "HTTP/1.1 {} {}\r\nServer: korvel-sandbox\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n",
        answer.status, std::string(reason), announced);
    raw += sent;
    beast::get_lowest_layer(stream).expires_after(idleTimeout);
    beast::error_code ec;
    co_await asio::async_write(stream, asio::buffer(raw), awaitWith(ec));
    closeTransport(stream);
}

std::string outcomeText(const Reply& reply) {
    switch (reply.delivery) {
        case Delivery::Drop: return "dropped";
        case Delivery::Truncate: return std::to_string(reply.response.status) + " truncated";
        case Delivery::Answer: break;
    }
    return std::to_string(reply.response.status);
}

template <class Stream>
asio::awaitable<void> serveRequests(Stream& stream, Service& service, const Router& router) {
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(headerLimit);
        // The parser weighs a declared length as soon as the header ends, so
        // it starts with the larger limit and gets the smaller one once the
        // target shows it is no control request.
        parser.body_limit(controlBodyLimit);
        beast::get_lowest_layer(stream).expires_after(idleTimeout);
        beast::error_code ec;
        co_await http::async_read_header(stream, buffer, parser, awaitWith(ec));
        if (!ec && !parser.get().target().starts_with(controlPrefix)) {
            if (parser.content_length().value_or(0) > bodyLimit) {
                ec = http::error::body_limit;
            } else {
                parser.body_limit(bodyLimit);
            }
        }
        if (!ec && !parser.is_done()) co_await http::async_read(stream, buffer, parser, awaitWith(ec));
        const auto started = Clock::now();
        if (ec) {
            if (const int status = statusForReadError(ec)) {
                const std::string method = parser.is_header_done() ? std::string(parser.get().method_string()) : "-";
                const std::string target = parser.is_header_done()
                                               ? maskTarget(parser.get().target(), service.tokens)
                                               : "-";
                co_await writeResponse(stream, 11, false, failure(status, ec.message()));
                writeLog(logLine(method, target, std::to_string(status) + " (" + ec.message() + ")",
                                 Clock::now() - started));
                co_await lingeringClose(stream);
            } else {
                closeTransport(stream);
            }
            co_return;
        }

        const auto& message = parser.get();
        const ApiRequest request = toApiRequest(message);
        const auto fault = admit(service, request);
        if (fault && fault->delayMs > 0) {
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(fault->delayMs));
            co_await timer.async_wait(awaitWith(ec));
        }
        const std::string logged = maskTarget(request.target, service.tokens);
        const bool faulted = fault && (fault->drop || fault->truncate || fault->replacesAnswer());
        if (request.path == kTerminalPath && beast::websocket::is_upgrade(message) && !faulted) {
            // A refused upgrade is answered below, by the route, like any request.
            auto admitted = admitTerminal(service, request);
            if (auto* terminal = std::get_if<TerminalRequest>(&admitted)) {
                writeLog(logLine(request.method, logged, "101", Clock::now() - started));
                co_await serveTerminal(std::move(stream), parser.release(), service, *terminal);
                co_return;
            }
        }
        const Reply answer = co_await reply(service, router, request, fault);

        if (answer.delivery == Delivery::Drop) {
            closeTransport(stream);
        } else if (answer.delivery == Delivery::Truncate) {
            co_await writeTruncated(stream, answer.response);
        }
        if (answer.delivery != Delivery::Answer) {
            writeLog(logLine(request.method, logged, outcomeText(answer), Clock::now() - started));
            co_return;
        }
        const bool keepAlive = message.keep_alive();
        const bool written = co_await writeResponse(stream, message.version(), keepAlive, answer.response);
        writeLog(logLine(request.method, logged, outcomeText(answer), Clock::now() - started));
        if (!written || !keepAlive) {
            closeTransport(stream);
            co_return;
        }
    }
}

asio::awaitable<void> servePlain(tcp::socket socket, Service& service, const Router& router) {
    beast::tcp_stream stream(std::move(socket));
    co_await serveRequests(stream, service, router);
}

asio::awaitable<void> serveTLS(tcp::socket socket, asio::ssl::context& tls, Service& service, const Router& router) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    beast::get_lowest_layer(stream).expires_after(handshakeTimeout);
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, awaitWith(ec));
    if (ec) {
        writeLog("TLS handshake failed: " + ec.message() + "\n");
        closeTransport(stream);
        co_return;
    }
    co_await serveRequests(stream, service, router);
}

// With TLS on, a connection that does not open with a TLS handshake may ask
// for a tunnel, as a client does through an https proxy. The tunnel leads
// back here whatever host it names, so a client told to use the sandbox as
// its proxy reaches it under any host name.
asio::awaitable<void> serveSecurePort(tcp::socket socket, asio::ssl::context& tls, Service& service,
                                      const Router& router) {
    constexpr unsigned char tlsHandshakeRecord = 0x16;
    beast::tcp_stream stream(std::move(socket));
    stream.expires_after(handshakeTimeout);
    beast::error_code ec;
    co_await stream.socket().async_wait(tcp::socket::wait_read, awaitWith(ec));
    unsigned char first = 0;
    if (!ec) stream.socket().receive(asio::buffer(&first, 1), tcp::socket::message_peek, ec);
    if (ec) {
        closeTransport(stream);
        co_return;
    }
    if (first == tlsHandshakeRecord) {
        co_await serveTLS(stream.release_socket(), tls, service, router);
        co_return;
    }
    const auto started = Clock::now();
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(headerLimit);
    co_await http::async_read(stream, buffer, parser, awaitWith(ec));
    const std::string target = parser.is_header_done() ? std::string(parser.get().target()) : "-";
    if (ec || parser.get().method() != http::verb::connect || buffer.size() != 0) {
        const std::string method = parser.is_header_done() ? std::string(parser.get().method_string()) : "-";
        co_await writeResponse(stream, 11, false, failure(400, "this port speaks HTTPS; plain HTTP may only ask for a tunnel (CONNECT)"));
        writeLog(logLine(method, target, "400", Clock::now() - started));
        co_await lingeringClose(stream);
        co_return;
    }
    http::response<http::empty_body> established(http::status::ok, 11);
    established.reason("Connection established");
    co_await http::async_write(stream, established, awaitWith(ec));
    writeLog(logLine("CONNECT", target, "200", Clock::now() - started));
    if (ec) {
        closeTransport(stream);
        co_return;
    }
    co_await serveTLS(stream.release_socket(), tls, service, router);
}

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, asio::ssl::context* tls, Service& service,
                                 const Router& router) {
    const auto executor = co_await asio::this_coro::executor;
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(awaitWith(ec));
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) {
            // Out of descriptors or similar: pause rather than spin.
            asio::steady_timer pause(executor, std::chrono::milliseconds(100));
            co_await pause.async_wait(awaitWith(ec));
            continue;
        }
        if (tls) {
            asio::co_spawn(executor, serveSecurePort(std::move(socket), *tls, service, router), asio::detached);
        } else {
            asio::co_spawn(executor, servePlain(std::move(socket), service, router), asio::detached);
        }
    }
}

}  // namespace

Server::Server(asio::io_context& io, Service& service, const Router& router, asio::ssl::context* tls)
    : io_(io), service_(service), router_(router), tls_(tls), acceptor_(io) {}

Result<tcp::endpoint> Server::listen(const asio::ip::address& address, unsigned short port) {
    const tcp::endpoint endpoint(address, port);
    beast::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("cannot listen on " + address.to_string() + " port " + std::to_string(port) + ": " + ec.message());
    const auto bound = acceptor_.local_endpoint(ec);
    if (ec) return fail("cannot read the bound address: " + ec.message());
    return bound;
}

void Server::start() {
    asio::co_spawn(io_, acceptLoop(acceptor_, tls_, service_, router_), asio::detached);
}

}  // namespace korvel::sandbox
