#include "server.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>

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
#include <openssl/err.h>
#include <openssl/ssl.h>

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
    // OpenSSL forgets the session of a connection freed without a shutdown,
    // which would void the ticket it issued last; a client that leaves
    // without a close_notify (as most do) must still be able to resume.
    if constexpr (requires { stream.native_handle(); }) SSL_set_shutdown(stream.native_handle(), SSL_SENT_SHUTDOWN);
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

http::response<http::string_body> responseOf(unsigned version, bool keepAlive, const ApiResponse& answer) {
    http::response<http::string_body> response;
    response.version(version);
    response.result(static_cast<unsigned>(answer.status));
    response.set(http::field::server, "korvel-sandbox");
    response.set(http::field::content_type, answer.contentType);
    response.keep_alive(keepAlive);
    if (mayCarryBody(answer.status)) response.body() = answer.body;
    response.prepare_payload();
    return response;
}

template <class Stream>
asio::awaitable<bool> writeResponse(Stream& stream, unsigned version, bool keepAlive, const ApiResponse& answer) {
    auto response = responseOf(version, keepAlive, answer);
    beast::get_lowest_layer(stream).expires_after(idleTimeout);
    beast::error_code ec;
    co_await http::async_write(stream, response, awaitWith(ec));
    co_return !ec;
}

// Announces the whole body but carries only its first half.
std::string truncatedText(const ApiResponse& answer) {
    const std::string sent = answer.body.substr(0, answer.body.size() / 2);
    const std::size_t announced = std::max(answer.body.size(), sent.size() + 1);
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    std::string raw = fmt::format(
        "HTTP/1.1 {} {}\r\nServer: korvel-sandbox\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n",
        answer.status, std::string(reason), announced);
    raw += sent;
    return raw;
}

// Sends a truncated answer, then closes.
template <class Stream>
asio::awaitable<void> writeTruncated(Stream& stream, const ApiResponse& answer) {
    const std::string raw = truncatedText(answer);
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

// What the TLS handshake of a connection told about it.
struct TLSFacts {
    std::string handshake;  // "full" or "resumed"; empty over plain HTTP
    std::string earlyData;  // the bytes that came as early data
};

template <class Stream>
asio::awaitable<void> serveRequests(Stream& stream, Service& service, const Router& router, const TLSFacts& facts) {
    beast::flat_buffer buffer;
    const std::size_t earlyBytes = facts.earlyData.size();
    if (earlyBytes > 0) {
        buffer.commit(asio::buffer_copy(buffer.prepare(earlyBytes), asio::buffer(facts.earlyData)));
    }
    bool first = true;  // only the first request of a connection can come as early data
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
        ApiRequest request = toApiRequest(message);
        request.tls = first && earlyBytes > 0 ? "early data" : facts.handshake;
        first = false;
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
    const TLSFacts plain;
    co_await serveRequests(stream, service, router, plain);
}

// Memory BIOs put in place of the engine's while OpenSSL reads early data:
// asio's engine only moves the bytes its own operations ask for, and
// SSL_read_early_data is none of them.
class EarlyDataBIOs {
public:
    explicit EarlyDataBIOs(SSL* ssl) : ssl_(ssl), engine_(SSL_get_rbio(ssl)) {
        // One reference for each of the two places it leaves.
        BIO_up_ref(engine_);
        BIO_up_ref(engine_);
        SSL_set0_rbio(ssl_, input_);
        SSL_set0_wbio(ssl_, output_);
    }
    ~EarlyDataBIOs() {
        SSL_set0_rbio(ssl_, engine_);
        SSL_set0_wbio(ssl_, engine_);
    }
    EarlyDataBIOs(const EarlyDataBIOs&) = delete;
    EarlyDataBIOs& operator=(const EarlyDataBIOs&) = delete;

    void feed(const char* data, std::size_t size) { BIO_write(input_, data, static_cast<int>(size)); }
    std::string take(BIO* bio) {
        std::string bytes(static_cast<std::size_t>(BIO_ctrl_pending(bio)), '\0');
        if (!bytes.empty()) BIO_read(bio, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }
    std::string output() { return take(output_); }
    std::string unreadInput() { return take(input_); }

private:
    SSL* ssl_;
    BIO* engine_;
    BIO* input_ = BIO_new(BIO_s_mem());
    BIO* output_ = BIO_new(BIO_s_mem());
};

constexpr std::size_t earlyDataLimit = 16 * 1024;

// The first request of a connection, when it came whole as early data and
// is no WebSocket upgrade: answered before the handshake ends, as a server
// that takes early data does, so the answer saves the client a round trip.
struct EarlyRequest {
    ApiRequest request;
    unsigned version = 11;
    bool keepAlive = true;
    std::size_t size = 0;  // bytes of the early data it took
};

std::optional<EarlyRequest> wholeRequestIn(std::string_view early) {
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.header_limit(headerLimit);
    parser.body_limit(bodyLimit);
    std::size_t used = 0;
    beast::error_code ec;
    while (!ec && !parser.is_done() && used < early.size()) {
        const std::size_t n = parser.put(asio::buffer(early.data() + used, early.size() - used), ec);
        if (n == 0) break;
        used += n;
    }
    if (ec || !parser.is_done() || beast::websocket::is_upgrade(parser.get())) return std::nullopt;
    EarlyRequest whole{toApiRequest(parser.get()), parser.get().version(), parser.get().keep_alive(), used};
    whole.request.tls = "early data";
    return whole;
}

// The bytes that answer `early`, and whether the connection goes on after
// them; nothing at all for a dropped request.
asio::awaitable<std::pair<std::string, bool>> answerEarly(Service& service, const Router& router,
                                                         const EarlyRequest& early) {
    const auto started = Clock::now();
    const auto fault = admit(service, early.request);
    if (fault && fault->delayMs > 0) {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(fault->delayMs));
        beast::error_code ec;
        co_await timer.async_wait(awaitWith(ec));
    }
    const Reply answer = co_await reply(service, router, early.request, fault);
    writeLog(logLine(early.request.method, maskTarget(early.request.target, service.tokens), outcomeText(answer),
                     Clock::now() - started));
    if (answer.delivery == Delivery::Drop) co_return std::pair{std::string(), false};
    if (answer.delivery == Delivery::Truncate) co_return std::pair{truncatedText(answer.response), false};
    std::ostringstream text;
    text << responseOf(early.version, early.keepAlive, answer.response);
    co_return std::pair{std::move(text).str(), early.keepAlive};
}

// Runs the server's handshake until the client's early data (if any) has
// been read, answering a whole first request on the way, then lets asio's
// handshake finish it. Gives the early data not answered yet, or nothing
// when the connection is over (a failed handshake is logged).
asio::awaitable<std::optional<std::string>> acceptEarlyData(beast::ssl_stream<beast::tcp_stream>& stream,
                                                            Service& service, const Router& router) {
    SSL* ssl = stream.native_handle();
    auto& lowest = beast::get_lowest_layer(stream);
    std::string early;
    std::string unread;
    bool answered = false;
    bool goesOn = true;
    beast::error_code ec;
    {
        EarlyDataBIOs bios(ssl);
        std::array<char, 4096> chunk{};
        for (;;) {
            std::size_t got = 0;
            ERR_clear_error();
            const int step = SSL_read_early_data(ssl, chunk.data(), chunk.size(), &got);
            const int error = step == SSL_READ_EARLY_DATA_ERROR ? SSL_get_error(ssl, 0) : SSL_ERROR_NONE;
            if (step == SSL_READ_EARLY_DATA_SUCCESS) {
                early.append(chunk.data(), got);
                if (early.size() > earlyDataLimit) ec = asio::error::message_size;
                if (auto whole = answered ? std::nullopt : wholeRequestIn(early); whole && !ec) {
                    answered = true;
                    early.erase(0, whole->size);
                    auto [text, more] = co_await answerEarly(service, router, *whole);
                    std::size_t written = 0;
                    if (!text.empty() && SSL_write_early_data(ssl, text.data(), text.size(), &written) != 1) {
                        ec = asio::ssl::error::stream_truncated;
                    }
                    goesOn = more;
                }
            }
            if (const std::string out = bios.output(); !out.empty()) {
                beast::error_code written;
                co_await asio::async_write(lowest, asio::buffer(out), awaitWith(written));
                if (!ec) ec = written;
            }
            if (ec || !goesOn || step == SSL_READ_EARLY_DATA_FINISH) break;
            if (step == SSL_READ_EARLY_DATA_SUCCESS) continue;
            if (error != SSL_ERROR_WANT_READ) {
                ec = asio::ssl::error::stream_truncated;
                break;
            }
            const std::size_t size = co_await lowest.async_read_some(asio::buffer(chunk), awaitWith(ec));
            if (ec) break;
            bios.feed(chunk.data(), size);
        }
        unread = bios.unreadInput();
    }
    if (!goesOn) {
        closeTransport(stream);
        co_return std::nullopt;
    }
    if (!ec) co_await stream.async_handshake(asio::ssl::stream_base::server, asio::buffer(unread), awaitWith(ec));
    if (ec) {
        writeLog("TLS handshake failed: " + ec.message() + "\n");
        closeTransport(stream);
        co_return std::nullopt;
    }
    co_return early;
}

asio::awaitable<void> serveTLS(tcp::socket socket, asio::ssl::context& tls, Service& service, const Router& router) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    beast::get_lowest_layer(stream).expires_after(handshakeTimeout);
    auto early = co_await acceptEarlyData(stream, service, router);
    if (!early) co_return;
    const TLSFacts facts{SSL_session_reused(stream.native_handle()) == 1 ? "resumed" : "full", std::move(*early)};
    co_await serveRequests(stream, service, router, facts);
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
