#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include "api/http_transport.hpp"
#include "common/error.hpp"

namespace korvel::api {

inline constexpr std::size_t kHeaderLimit = std::size_t{1024} * 1024;
// A server sends one or two interim answers before the real one; a stream
// of them is a server that will never answer.
inline constexpr int kMaxInterimAnswers = 16;

// What reading an answer needs to know of the request it answers.
struct AnswerContext {
    std::string_view method;
    bool reused = false;  // the connection carried a request before this one
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds timeout{0};  // only to name it in the error
    std::chrono::steady_clock::time_point deadline;
};

std::string timedOutText(std::chrono::milliseconds limit);
// korvel asks for every answer as it is (Accept-Encoding: identity); an
// answer in another content coding would be read as garbled JSON, so its
// coding is named instead. Empty when the answer carries none.
std::string unaskedEncodingError(std::string_view contentEncoding);
std::string sizeText(std::size_t bytes);
bool closedByPeer(const boost::system::error_code& ec);
bool isReplayable(std::string_view method);

// Reads the answer to a request already written to stream, from buffer
// first. Each asynchronous step goes through run(start), which calls
// start(handler) and returns the error the handler got once the step ends:
// the transport runs it under its deadline, the fuzz target on a plain
// io_context. Sets retryable when the request failed but may go again on a
// fresh connection, and keepOpen when the connection may carry the next
// request.
template <typename Stream, typename Run>
Result<HTTPResponse> readAnswer(Stream& stream, boost::beast::flat_buffer& buffer, const AnswerContext& context,
                                Run&& run, bool& retryable, bool& keepOpen) {
    namespace beast = boost::beast;
    namespace http = boost::beast::http;
    using boost::system::error_code;
    retryable = false;
    keepOpen = false;
    auto timedOut = [&](const error_code& ec) {
        return ec == beast::error::timeout || std::chrono::steady_clock::now() >= context.deadline;
    };
    const std::string timeoutText = timedOutText(context.timeout);

    HTTPResponse response;
    std::optional<http::response_parser<http::string_body>> parser;
    error_code ec;
    for (int interim = 0;; ++interim) {
        if (interim > kMaxInterimAnswers) {
            return fail("malformed answer: more than " + std::to_string(kMaxInterimAnswers) + " interim answers");
        }
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(context.maxBodyBytes);
        if (context.method == "HEAD") parser->skip(true);
        ec = run([&](auto handler) { http::async_read_header(stream, buffer, *parser, std::move(handler)); });
        if (ec) {
            if (timedOut(ec)) return fail(timeoutText);
            if (ec == http::error::body_limit) return fail("answer larger than " + sizeText(context.maxBodyBytes));
            if (ec == http::error::partial_message) return fail("connection closed before the whole answer was received");
            if (closedByPeer(ec)) {
                // A keep-alive connection the server dropped just as we used
                // it: a fresh connection may carry the same request again when
                // that is safe.
                retryable = context.reused && buffer.size() == 0 && isReplayable(context.method);
                return fail("server closed the connection without answering");
            }
            return fail("malformed answer: " + ec.message());
        }
        const int status = static_cast<int>(parser->get().result_int());
        // Beast takes any three digits, but HTTP has no status under 100,
        // and the caller would take one for a success.
        if (status < 100) return fail("malformed answer: " + http::make_error_code(http::error::bad_status).message());
        // Interim answers (100 Continue and the like) precede the real one.
        if (status >= 100 && status < 200 && status != 101) continue;
        break;
    }
    if (const auto encoding = parser->get().find(http::field::content_encoding); encoding != parser->get().end()) {
        if (std::string refused = unaskedEncodingError(encoding->value()); !refused.empty()) return fail(refused);
    }
    response.status = static_cast<int>(parser->get().result_int());
    const auto reason = parser->get().reason();
    response.statusText = std::to_string(response.status);
    if (!reason.empty()) response.statusText.append(" ").append(reason);
    if (const auto location = parser->get().find(http::field::location); location != parser->get().end()) {
        response.location = std::string(location->value());
    }

    if (!parser->is_done()) {
        ec = run([&](auto handler) { http::async_read(stream, buffer, *parser, std::move(handler)); });
    }
    if (ec) {
        if (timedOut(ec)) {
            response.bodyError = Error(timeoutText);
        } else if (ec == http::error::body_limit) {
            response.bodyError = Error("answer larger than " + sizeText(context.maxBodyBytes));
        } else if (closedByPeer(ec) || ec == http::error::partial_message) {
            response.bodyError = Error("connection closed before the whole answer was received");
        } else {
            response.bodyError = Error("malformed answer: " + ec.message());
        }
        return response;
    }
    response.body = std::move(parser->get().body());
    keepOpen = parser->get().keep_alive() && buffer.size() == 0;
    return response;
}

}  // namespace korvel::api
