#include "api/http_transport.hpp"

#include <sstream>
#include <utility>
#include <variant>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <poll.h>

#include "api/read_answer.hpp"
#include "net/blocking.hpp"
#include "net/connection.hpp"
#include "net/http_answer.hpp"

namespace korvel::api {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Large answers arrive at network speed only when read in large pieces.
constexpr std::size_t kReadBufferBytes = std::size_t{64} * 1024;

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
    const BodyReader* readBody = nullptr;

    http::request<http::string_body> message() const {
        http::request<http::string_body> request;
        request.method_string(method);
        request.target(url.target);
        request.version(11);
        request.set(http::field::host, url.hostHeader());
        for (const auto& [name, value] : headers) request.set(name, value);
        if (body) request.body() = *body;
        request.prepare_payload();
        return request;
    }

    // Early data may be replayed by anyone who sees it pass, so only a
    // request that changes nothing goes that way.
    std::string earlyData() const {
        if (method != "GET" || body || !url.secure()) return {};
        std::ostringstream text;
        text << message();
        return std::move(text).str();
    }
};

struct HTTPTransport::Connection {
    boost::asio::io_context io;
    std::string origin;
    net::Connection link;
    beast::flat_buffer buffer;
    bool used = false;  // has carried a request already
    bool requestSentEarly = false;  // the first request went with the handshake

    // Runs one step of the exchange; a single deadline covers the whole
    // exchange, redirects included.
    template <typename Start>
    error_code run(Clock::time_point deadline, Start&& start) {
        return net::runOperation(io, std::forward<Start>(start), {&link.lowest().socket(), deadline});
    }

    // An idle connection that has become readable was closed by the server
    // (or holds bytes nobody asked for): either way it cannot carry a request.
    bool idleAndOpen() {
        auto& socket = link.lowest().socket();
        if (buffer.size() != 0 || !socket.is_open()) return false;
        if (const auto* secure = std::get_if<std::unique_ptr<net::SecureStream>>(&link.stream);
            secure != nullptr && SSL_pending((*secure)->native_handle()) > 0) {
            return false;
        }
        pollfd pfd{socket.native_handle(), POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 0;
    }
};

HTTPTransport::HTTPTransport(TransportSettings settings) : settings_(std::move(settings)) {}

HTTPTransport::~HTTPTransport() = default;

void HTTPTransport::closeConnection() {
    connection_.reset();
}

Result<HTTPTransport::Connection*> HTTPTransport::connectionFor(const Hop& hop, Clock::time_point deadline) {
    const net::URL& url = hop.url;
    const std::string origin = originOf(url);
    if (connection_ && connection_->origin == origin && connection_->idleAndOpen()) return connection_.get();
    closeConnection();

    auto connection = std::make_unique<Connection>();
    connection->origin = origin;
    connection->buffer.reserve(kReadBufferBytes);
    net::ConnectSettings connect{settings_.dialer, std::nullopt, std::chrono::milliseconds::zero(),
                                 [this](std::string_view) { return net::timedOutText(settings_.timeout); }};
    connect.sessions = settings_.tlsSessions;
    if (connect.sessions) connect.earlyData = hop.earlyData();
    connection->link = TRY(net::connectURL(connection->io, url, connect, deadline));
    connection->requestSentEarly = connection->link.earlyDataAccepted;
    ++connectionsOpened_;
    connection_ = std::move(connection);
    return connection_.get();
}

Result<HTTPResponse> HTTPTransport::exchangeOn(Connection& connection, const Hop& hop, Clock::time_point deadline,
                                               bool& retryable) {
    return std::visit([&](auto& stream) { return exchangeOver(*stream, connection, hop, deadline, retryable); },
                      connection.link.stream);
}

template <typename Stream>
Result<HTTPResponse> HTTPTransport::exchangeOver(Stream& stream, Connection& connection, const Hop& hop,
                                                 Clock::time_point deadline, bool& retryable) {
    const bool reused = connection.used;
    connection.used = true;
    retryable = false;

    error_code ec;
    if (connection.requestSentEarly) {
        connection.requestSentEarly = false;
    } else {
        auto request = hop.message();
        ec = connection.run(deadline, [&](auto handler) { http::async_write(stream, request, std::move(handler)); });
    }
    if (ec) {
        if (ec == beast::error::timeout || Clock::now() >= deadline) return fail(net::timedOutText(settings_.timeout));
        retryable = reused && net::closedByPeer(ec);
        return fail("sending the request: " + ec.message());
    }

    bool keepOpen = false;
    auto response = readAnswer(
        stream, connection.buffer,
        net::AnswerContext{hop.method, reused, settings_.maxBodyBytes, settings_.timeout, deadline},
        [&](auto start) { return connection.run(deadline, std::move(start)); }, hop.readBody, retryable, keepOpen);
    if (!keepOpen) closeConnection();
    return response;
}

Result<HTTPResponse> HTTPTransport::exchange(const Hop& hop, Clock::time_point deadline) {
    for (int attempt = 0;; ++attempt) {
        auto connection = connectionFor(hop, deadline);
        if (!connection) {
            closeConnection();
            if (Clock::now() >= deadline) return fail(net::timedOutText(settings_.timeout));
            return std::unexpected(connection.error());
        }
        bool retryable = false;
        auto response = exchangeOn(**connection, hop, deadline, retryable);
        if (!response) closeConnection();
        if (response || !retryable || attempt > 0) return response;
    }
}

Result<HTTPResponse> HTTPTransport::roundTrip(const HTTPRequest& request) {
    const auto deadline = Clock::now() + settings_.timeout;
    const std::string firstOrigin = originOf(request.url);
    Hop hop{request.method, request.url, request.headers, request.body, &request.readBody};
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
            if (!net::isRedirect(response->status) || response->location.empty()) return response;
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
