#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/system/error_code.hpp>

#include "common/error.hpp"

namespace korvel::net {

inline constexpr std::size_t kHeaderLimit = std::size_t{1024} * 1024;
// A server sends one or two interim answers before the real one; a stream
// of them is a server that will never answer.
inline constexpr int kMaxInterimAnswers = 16;
// Large answers arrive at network speed only when read in large pieces.
inline constexpr std::size_t kBodyChunkBytes = std::size_t{64} * 1024;

// What reading an answer needs to know of the request it answers.
struct AnswerContext {
    std::string_view method;
    bool reused = false;  // the connection carried a request before this one
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds timeout{0};  // only to name it in the error
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::size_t headerLimit = kHeaderLimit;
    // The service's own client holds the answer to HTTP as korvel speaks
    // it: at most kMaxInterimAnswers interim answers, no status under 100,
    // 101 as an answer of its own, no content coding it did not ask for, and
    // "malformed answer: " before what the parser refused; a time-out is
    // "request timed out after". A download reads the answer as any
    // downloader would, and a time-out is "no data received for".
    bool lenient = false;
};

// The status line and headers of the real answer (past any interim ones).
struct AnswerHead {
    int status = 0;
    std::string statusText;  // "200 OK": the code, then the server's reason
    std::optional<std::string> location;  // the "Location" header, for redirects
    std::optional<std::uint64_t> contentLength;
};

// The body is read in pieces into a buffer of the reader's, so its size is
// up to whoever takes it.
using AnswerParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// "request timed out after 30s": the time-out of a whole exchange.
std::string timedOutText(std::chrono::milliseconds limit);
// "no data received for 60s": the time-out of a server that stopped sending.
std::string idleText(std::chrono::milliseconds limit);
// korvel asks for every answer as it is (Accept-Encoding: identity); an
// answer in another content coding would be read as garbled JSON, so its
// coding is named instead. Empty when the answer carries none.
std::string unaskedEncodingError(std::string_view contentEncoding);
std::string sizeText(std::size_t bytes);
// The server ended the connection (a write to it may find it gone too).
bool closedByPeer(const boost::system::error_code& ec);
// An answer ended before it was whole, as a read finds it.
bool cutShort(const boost::system::error_code& ec);
bool isReplayable(std::string_view method);
// A status that sends the request elsewhere, given a Location.
bool isRedirect(int status);

namespace detail {

inline std::string answerTimeoutText(const AnswerContext& context) {
    return context.lenient ? idleText(context.timeout) : timedOutText(context.timeout);
}

inline bool answerTimedOut(const boost::system::error_code& ec, const AnswerContext& context) {
    return ec == boost::beast::error::timeout || std::chrono::steady_clock::now() >= context.deadline;
}

inline std::string parseErrorText(const boost::system::error_code& ec, const AnswerContext& context) {
    return context.lenient ? ec.message() : "malformed answer: " + ec.message();
}

}  // namespace detail

// Reads the status line and headers of the answer to a request already
// written to stream, from buffer first, into a fresh `parser`, past any
// interim answers (100 Continue and the like). Each asynchronous step goes
// through run(start), which calls start(handler) and returns the error the
// handler got once the step ends: the caller runs it under its time limit,
// the fuzz target on a plain io_context. Sets retryable when the request
// failed but may go again on a fresh connection.
template <typename Stream, typename Run>
Result<AnswerHead> readAnswerHead(Stream& stream, boost::beast::flat_buffer& buffer,
                                  std::optional<AnswerParser>& parser, const AnswerContext& context, Run&& run,
                                  bool& retryable) {
    namespace http = boost::beast::http;
    using boost::system::error_code;
    retryable = false;
    for (int interim = 0;; ++interim) {
        if (!context.lenient && interim > kMaxInterimAnswers) {
            return fail("malformed answer: more than " + std::to_string(kMaxInterimAnswers) + " interim answers");
        }
        parser.emplace();
        parser->header_limit(context.headerLimit);
        // (No limit is spelt as the largest one: Boost 1.74 refuses every
        // body with a Content-Length when given boost::none.)
        parser->body_limit(context.maxBodyBytes);
        if (context.method == "HEAD") parser->skip(true);
        const error_code ec =
            run([&](auto handler) { http::async_read_header(stream, buffer, *parser, std::move(handler)); });
        if (ec) {
            if (detail::answerTimedOut(ec, context)) return fail(detail::answerTimeoutText(context));
            if (ec == http::error::body_limit) return fail("answer larger than " + sizeText(context.maxBodyBytes));
            if (!context.lenient && ec == http::error::partial_message) {
                return fail("connection closed before the whole answer was received");
            }
            if (context.lenient ? cutShort(ec) : closedByPeer(ec)) {
                // A keep-alive connection the server dropped just as we used
                // it: a fresh connection may carry the same request again when
                // that is safe.
                retryable = context.reused && buffer.size() == 0 && isReplayable(context.method);
                return fail("server closed the connection without answering");
            }
            return fail(detail::parseErrorText(ec, context));
        }
        const int status = static_cast<int>(parser->get().result_int());
        // Beast takes any three digits, but HTTP has no status under 100,
        // and the caller would take one for a success.
        if (!context.lenient && status < 100) {
            return fail("malformed answer: " + http::make_error_code(http::error::bad_status).message());
        }
        if (status >= 100 && status < 200 && (context.lenient || status != 101)) continue;
        break;
    }
    const auto& header = parser->get();
    if (const auto encoding = header.find(http::field::content_encoding);
        !context.lenient && encoding != header.end()) {
        if (std::string refused = unaskedEncodingError(encoding->value()); !refused.empty()) return fail(refused);
    }
    AnswerHead head;
    head.status = static_cast<int>(header.result_int());
    const auto reason = header.reason();
    head.statusText = std::to_string(head.status);
    if (!reason.empty()) head.statusText.append(" ").append(reason);
    if (const auto location = header.find(http::field::location); location != header.end()) {
        head.location.emplace(location->value());
    }
    if (const auto length = parser->content_length()) head.contentLength = *length;
    return head;
}

// Reads the next piece of the answer's body into `piece`, through run(start)
// as readAnswerHead does: how many bytes it holds, none once the body is
// done. Fails when the connection ends before the body does, when time runs
// out, or when the body is larger than the context allows.
template <typename Stream, typename Run>
Result<std::size_t> readAnswerPiece(Stream& stream, boost::beast::flat_buffer& buffer, AnswerParser& parser,
                                    const AnswerContext& context, Run&& run, std::span<char> piece) {
    namespace http = boost::beast::http;
    using boost::system::error_code;
    while (!parser.is_done()) {
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        error_code ec = run([&](auto handler) { http::async_read(stream, buffer, parser, std::move(handler)); });
        if (ec == http::error::need_buffer) ec = {};
        const std::size_t received = piece.size() - parser.get().body().size;
        // What arrived before a failure is no use: the failure is the answer.
        if (!ec) {
            if (received > 0) return received;
            continue;
        }
        if (detail::answerTimedOut(ec, context)) return fail(detail::answerTimeoutText(context));
        if (ec == http::error::body_limit) return fail("answer larger than " + sizeText(context.maxBodyBytes));
        if (context.lenient ? cutShort(ec) : closedByPeer(ec) || ec == http::error::partial_message) {
            return fail("connection closed before the whole answer was received");
        }
        return fail(detail::parseErrorText(ec, context));
    }
    return 0;
}

// Hands the rest of the answer's body to sink(chunk) as it arrives, in
// pieces of at most kBodyChunkBytes, as readAnswerPiece reads them; fails as
// it does, or with the Status the sink returns.
template <typename Stream, typename Run, typename Sink>
Status readAnswerBody(Stream& stream, boost::beast::flat_buffer& buffer, AnswerParser& parser,
                      const AnswerContext& context, Run&& run, Sink&& sink) {
    std::array<char, kBodyChunkBytes> chunk;
    for (;;) {
        const std::size_t received = TRY(readAnswerPiece(stream, buffer, parser, context, run, chunk));
        if (received == 0) return {};
        TRY(sink(std::string_view(chunk.data(), received)));
    }
}

}  // namespace korvel::net
