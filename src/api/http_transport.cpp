#include "api/http_transport.hpp"

#include <utility>
#include <variant>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <poll.h>

#include "api/http_answer.hpp"
#include "net/tls_context.hpp"

namespace korvel::api {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

// Large answers arrive at network speed only when read in large pieces.
constexpr std::size_t kReadBufferBytes = std::size_t{64} * 1024;

// Runs one asynchronous operation to completion on the connection's own
// io_context. One timer per stage, armed once, ends it at the request's
// deadline: the stream's own expiry would re-arm a timer for every read.
template <typename Start>
error_code runOperation(boost::asio::io_context& io, beast::tcp_stream& lowest, Clock::time_point deadline,
                        Start&& start) {
    error_code result = boost::asio::error::would_block;
    bool expired = false;
    boost::asio::steady_timer timer(io, deadline);
    timer.async_wait([&](error_code ec) {
        if (ec) return;
        expired = true;
        error_code ignored;
        lowest.socket().cancel(ignored);
    });
    start([&](error_code ec, auto&&...) {
        result = ec;
        timer.cancel();
    });
    io.restart();
    io.run();
    if (expired && result) result = beast::error::timeout;
    return result;
}

// A CR or LF would end the header line and let the rest of the value pose
// as headers of its own; a NUL ends it early on many servers.
const std::string* unsafeHeader(const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return &name;
    }
    return nullptr;
}

std::string originOf(const net::URL& url) {
    return url.scheme + "://" + url.host + ":" + std::to_string(url.port);
}

}  // namespace

struct HTTPTransport::Hop {
    std::string method;
    net::URL url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

struct HTTPTransport::Connection {
    boost::asio::io_context io;
    std::string origin;
    std::shared_ptr<ssl::context> tls;  // declared first so it outlives the stream
    std::variant<std::unique_ptr<PlainStream>, std::unique_ptr<SecureStream>> stream;
    beast::flat_buffer buffer;
    bool used = false;  // has carried a request already

    beast::tcp_stream& lowest() {
        return std::visit([](auto& s) -> beast::tcp_stream& { return beast::get_lowest_layer(*s); }, stream);
    }

    // An idle connection that has become readable was closed by the server
    // (or holds bytes nobody asked for): either way it cannot carry a request.
    bool idleAndOpen() {
        if (buffer.size() != 0 || !lowest().socket().is_open()) return false;
        if (const auto* secure = std::get_if<std::unique_ptr<SecureStream>>(&stream);
            secure != nullptr && SSL_pending((*secure)->native_handle()) > 0) {
            return false;
        }
        pollfd pfd{lowest().socket().native_handle(), POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 0;
    }
};

HTTPTransport::HTTPTransport(TransportSettings settings) : settings_(std::move(settings)) {}

HTTPTransport::~HTTPTransport() = default;

void HTTPTransport::closeConnection() {
    connection_.reset();
}

Result<HTTPTransport::Connection*> HTTPTransport::connectionFor(const net::URL& url, Clock::time_point deadline) {
    const std::string origin = originOf(url);
    if (connection_ && connection_->origin == origin && connection_->idleAndOpen()) return connection_.get();
    closeConnection();

    auto connection = std::make_unique<Connection>();
    connection->origin = origin;
    connection->buffer.reserve(kReadBufferBytes);
    auto socket = TRY(net::dialTCP(connection->io, url.host, url.port, settings_.dialer, deadline));
    ++connectionsOpened_;
    if (!url.secure()) {
        connection->stream = std::make_unique<PlainStream>(std::move(socket));
        connection_ = std::move(connection);
        return connection_.get();
    }

    connection->tls = TRY(net::clientTLSContext());
    auto& secure = *connection->stream.emplace<std::unique_ptr<SecureStream>>(
        std::make_unique<SecureStream>(std::move(socket), *connection->tls));
    SSL* ssl = secure.native_handle();
    TRY(net::prepareTLSConnection(ssl, url.host));
    const error_code ec = runOperation(connection->io, connection->lowest(), deadline, [&](auto handler) {
        secure.async_handshake(ssl::stream_base::client, std::move(handler));
    });
    if (ec) {
        if (ec == beast::error::timeout || Clock::now() >= deadline) return fail(timedOutText(settings_.timeout));
        return fail("TLS handshake: " + net::handshakeErrorText(ssl, ec));
    }
    connection_ = std::move(connection);
    return connection_.get();
}

Result<HTTPResponse> HTTPTransport::exchangeOn(Connection& connection, const Hop& hop, Clock::time_point deadline,
                                               bool& retryable) {
    return std::visit([&](auto& stream) { return exchangeOver(*stream, connection, hop, deadline, retryable); },
                      connection.stream);
}

template <typename Stream>
Result<HTTPResponse> HTTPTransport::exchangeOver(Stream& stream, Connection& connection, const Hop& hop,
                                                 Clock::time_point deadline, bool& retryable) {
    const bool reused = connection.used;
    connection.used = true;
    retryable = false;

    http::request<http::string_body> request;
    request.method_string(hop.method);
    request.target(hop.url.target);
    request.version(11);
    request.set(http::field::host, hop.url.hostHeader());
    for (const auto& [name, value] : hop.headers) request.set(name, value);
    if (hop.body) request.body() = *hop.body;
    request.prepare_payload();

    error_code ec = runOperation(connection.io, connection.lowest(), deadline, [&](auto handler) {
        http::async_write(stream, request, std::move(handler));
    });
    if (ec) {
        if (ec == beast::error::timeout || Clock::now() >= deadline) return fail(timedOutText(settings_.timeout));
        retryable = reused && closedByPeer(ec);
        return fail("sending the request: " + ec.message());
    }

    bool keepOpen = false;
    auto response = readAnswer(
        stream, connection.buffer, AnswerContext{hop.method, reused, settings_.maxBodyBytes, settings_.timeout, deadline},
        [&](auto start) { return runOperation(connection.io, connection.lowest(), deadline, std::move(start)); },
        retryable, keepOpen);
    if (!keepOpen) closeConnection();
    return response;
}

Result<HTTPResponse> HTTPTransport::exchange(const Hop& hop, Clock::time_point deadline) {
    for (int attempt = 0;; ++attempt) {
        auto connection = connectionFor(hop.url, deadline);
        if (!connection) {
            closeConnection();
            if (Clock::now() >= deadline) return fail(timedOutText(settings_.timeout));
            return std::unexpected(connection.error());
        }
        bool retryable = false;
        auto response = exchangeOn(**connection, hop, deadline, retryable);
        if (!response) closeConnection();
        if (response || !retryable || attempt > 0) return response;
    }
}

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Result<HTTPResponse> HTTPTransport::roundTrip(const HTTPRequest& request) {
    const auto deadline = Clock::now() + settings_.timeout;
    const std::string firstOrigin = originOf(request.url);
    Hop hop{request.method, request.url, request.headers, request.body};
    auto failure = [&](const Error& cause) {
        return std::unexpected(Error(request.method + " " + hop.url.text() + ": " + cause.text()));
    };
    // The value is left out of the error: it may be the token.
    if (const std::string* name = unsafeHeader(request.headers)) {
        return failure(Error("invalid value for header \"" + *name + "\": contains CR, LF or NUL"));
    }
    try {
        for (int redirects = 0;; ++redirects) {
            auto response = exchange(hop, deadline);
            if (!response) return failure(response.error());
            if (!isRedirect(response->status) || response->location.empty()) return response;
            if (redirects >= settings_.maxRedirects) {
                return failure(Error("stopped after " + std::to_string(settings_.maxRedirects) + " redirects"));
            }
            auto next = net::parseURL(net::resolveReference(hop.url, response->location));
            if (!next) return failure(Error("failed to follow redirect: " + next.error().text()));
            const bool keepBody = response->status == 307 || response->status == 308;
            // Only 307 and 308 repeat the request as it was; after any other
            // redirect the new location is merely fetched, so a DELETE (or
            // any other action) is never carried out somewhere else.
            const bool toGet = !keepBody && hop.method != "GET" && hop.method != "HEAD";
            if (!keepBody) hop.body.reset();
            if (toGet) hop.method = "GET";
            hop.url = std::move(*next);
            // Credentials are for the origin they were given to, and never go
            // to another one, nor in the clear to the same host over http.
            hop.headers = request.headers;
            if (originOf(hop.url) != firstOrigin) {
                std::erase_if(hop.headers, [](const auto& header) {
                    return beast::iequals(header.first, "Authorization") || beast::iequals(header.first, "Cookie");
                });
            }
        }
    } catch (const std::exception& e) {
        closeConnection();
        return failure(Error(e.what()));
    }
}

}  // namespace korvel::api
