/*
 * Fetches files over https for the updater in the way any downloader on the machine would. webGet
 * parses the address, connect dials it through the environment's proxy with the system resolver,
 * and exchange sends one GET and reads the status line and headers. A redirect loops back to a
 * fresh connection until an answer that is not a redirect arrives. The socket, buffer and parser
 * of that half-read answer stay together in WebResponse::Connection, which WebResponse owns so
 * readBody can carry on where the headers ended. fetchSmallFile adds a 200-only, size-capped read
 * on top, and every step is bounded by an idle timeout, not a total one.
 */
#include "update/web_client.hpp"

#include <limits>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/blocking.hpp"
#include "net/connection.hpp"
#include "net/http_answer.hpp"
#include "net/url.hpp"

namespace korvel::update {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Everything an answer in progress needs, kept in one heap object so that io, link, buffer and
// parser outlive exchange and readBody resumes with the same buffered bytes and parser state.
struct WebResponse::Connection {
    boost::asio::io_context io;
    net::Connection link;
    beast::flat_buffer buffer;
    std::optional<net::AnswerParser> parser;
    net::AnswerHead head;

    // Runs one step; a server that stops sending is given up on after
    // `idleTimeout`, however long the whole transfer takes.
    template <typename Start>
    error_code run(std::chrono::milliseconds idleTimeout, Start&& start) {
        // The deadline is taken afresh at each call, so each step gets the whole idleTimeout from
        // its own start; the timer acts on the lowest socket, under whatever layers link adds.
        return net::runOperation(io, std::forward<Start>(start), {&link.lowest().socket(), Clock::now() + idleTimeout});
    }
};

namespace {

// 64 KiB, that is 65536 bytes, as the cap on the size of an answer's headers.
constexpr std::size_t kHeaderLimit = std::size_t{64} * 1024;

// How an answer from the web host is read: as any downloader would.
net::AnswerContext answerContext(std::chrono::milliseconds idleTimeout) {
    net::AnswerContext context;
    context.method = "GET";
    // Executables are large; the caller decides what is too much.
    context.maxBodyBytes = std::numeric_limits<std::size_t>::max();
    // The same idle value bounds each read here as bounds each connect step and the request write.
    context.timeout = idleTimeout;
    context.headerLimit = kHeaderLimit;
    context.lenient = true;
    return context;
}

Result<std::unique_ptr<WebResponse::Connection>> connect(const net::URL& url, const WebClientSettings& settings) {
    // The proxy is chosen per URL, so each redirect target gets its own choice; the error passes
    // up unchanged for webGet to prefix.
    auto proxy = proxyFor(url, settings.proxy);
    if (!proxy) return std::unexpected(proxy.error());
    net::ConnectSettings connect;
    connect.dialer.names = net::NameResolution::System;
    connect.proxy = std::move(*proxy);
    connect.stepTimeout = settings.idleTimeout;
    // Captures settings by reference, so settings must outlive every call of this callback.
    connect.timedOut = [&settings](std::string_view step) {
        return std::string(step) + ": " + net::idleText(settings.idleTimeout);
    };
    // On the heap so io keeps its address for link and every later step, and WebResponse can move
    // without moving the io_context.
    auto connection = std::make_unique<WebResponse::Connection>();
    connection->link = TRY(net::connectURL(connection->io, url, connect));
    return connection;
}

// One request on a new connection, up to the end of the answer's headers.
Result<std::unique_ptr<WebResponse::Connection>> exchange(const net::URL& url, const WebClientSettings& settings) {
    auto connection = TRY(connect(url, settings));
    auto& c = *connection;
    auto run = [&](auto start) { return c.run(settings.idleTimeout, std::move(start)); };

    // An HTTP/1.1 GET (the 11) with only Host set: no User-Agent or other header of the program's
    // own.
    http::request<http::empty_body> request(http::verb::get, url.target, 11);
    request.set(http::field::host, url.hostHeader());
    // Dispatches on whichever stream type connectURL produced, so the same write serves each kind.
    const error_code ec = std::visit(
        [&](auto& stream) {
            return run([&](auto handler) { http::async_write(*stream, request, std::move(handler)); });
        },
        c.link.stream);
    if (ec) {
        if (ec == beast::error::timeout) return fail("sending the request: " + net::idleText(settings.idleTimeout));
        // A cut-short connection gets its own wording below instead of the system's error text.
        if (!net::cutShort(ec)) return fail("sending the request: " + ec.message());
        return fail("sending the request: connection closed before the whole answer was received");
    }

    // readAnswerHead takes this by reference; it stays false because each exchange dials its own
    // connection.
    bool retryable = false;  // a new connection each time: nothing to retry
    const net::AnswerContext context = answerContext(settings.idleTimeout);
    c.head = TRY(std::visit(
        [&](auto& stream) { return net::readAnswerHead(*stream, c.buffer, c.parser, context, run, retryable); },
        c.link.stream));
    return connection;
}

}  // namespace

WebResponse::WebResponse(std::unique_ptr<Connection> connection, std::chrono::milliseconds idleTimeout)
    : connection_(std::move(connection)), idleTimeout_(idleTimeout) {}
// Defined here, where Connection is complete, since the unique_ptr's destructor needs the full
// type.
WebResponse::WebResponse(WebResponse&&) noexcept = default;
WebResponse& WebResponse::operator=(WebResponse&&) noexcept = default;
WebResponse::~WebResponse() = default;

// Like the other members, needs connection_ set, which a moved-from response no longer has.
int WebResponse::status() const {
    return connection_->head.status;
}

std::optional<std::uint64_t> WebResponse::contentLength() const {
    return connection_->head.contentLength;
}

// Reads with a context rebuilt from the same idle timeout as the head, and turns any exception
// into a failure.
Status WebResponse::readBody(const BodySink& sink) {
    auto& c = *connection_;
    auto run = [&](auto start) { return c.run(idleTimeout_, std::move(start)); };
    try {
        // A WebResponse is made only once the answer's header has been read,
        // so its parser is always there.
        auto& parser = *c.parser;  // NOLINT(bugprone-unchecked-optional-access)
        return std::visit(
            [&](auto& stream) {
                return net::readAnswerBody(*stream, c.buffer, parser, answerContext(idleTimeout_), run, sink);
            },
            c.link.stream);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Result<WebResponse> webGet(std::string_view url, const WebClientSettings& settings) {
    std::string current(url);
    auto failure = [&](const Error& cause) {
        return std::unexpected(Error("GET " + current + ": " + cause.text()));
    };
    try {
        // redirects counts redirects already followed: with maxRedirects 10, the first ten are
        // followed and the eleventh redirect answer fails.
        for (int redirects = 0;; ++redirects) {
            auto parsed = net::parseURL(current);
            if (!parsed) return failure(parsed.error());
            if (parsed->scheme != "https") return failure(Error("only https addresses are fetched"));
            auto connection = exchange(*parsed, settings);
            if (!connection) return failure(connection.error());
            const net::AnswerHead& head = (*connection)->head;
            // A redirect status with no Location header is handed back as the answer itself.
            if (!net::isRedirect(head.status) || !head.location) {
                return WebResponse(std::move(*connection), settings.idleTimeout);
            }
            if (redirects >= settings.maxRedirects) {
                return failure(Error("stopped after " + std::to_string(settings.maxRedirects) + " redirects"));
            }
            // A relative Location is resolved against the address that answered.
            const std::string next = net::resolveReference(*parsed, *head.location);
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
        // Checked before appending, so body never exceeds limit: with limit 100, a 20-byte chunk
        // after 90 bytes gives 110 and fails.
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
