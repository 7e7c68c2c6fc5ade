#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <boost/beast/core/flat_buffer.hpp>

#include "api/http_transport.hpp"
#include "common/error.hpp"
#include "net/http_answer.hpp"

namespace korvel::api {

// Reads the whole answer to a request already written to stream, from
// buffer first, through run(start) as net::readAnswerHead does: the
// transport runs each step under its deadline, the fuzz target on a plain
// io_context. Sets retryable when the request failed but may go again on a
// fresh connection, and keepOpen when the connection may carry the next
// request. A successful answer's body goes to `readBody` when there is one.
template <typename Stream, typename Run>
Result<HTTPResponse> readAnswer(Stream& stream, boost::beast::flat_buffer& buffer, const net::AnswerContext& context,
                                Run&& run, const BodyReader* readBody, bool& retryable, bool& keepOpen) {
    keepOpen = false;
    std::optional<net::AnswerParser> parser;
    const auto head = TRY(net::readAnswerHead(stream, buffer, parser, context, run, retryable));
    HTTPResponse response;
    response.status = head.status;
    response.statusText = head.statusText;
    response.location = head.location.value_or("");
    // readAnswerHead leaves the parser there whenever it succeeds.
    auto& reading = *parser;  // NOLINT(bugprone-unchecked-optional-access)
    if (readBody != nullptr && *readBody && head.status >= 200 && head.status < 300) {
        std::vector<char> piece(net::kBodyChunkBytes);
        std::optional<Error> failure;
        auto next = [&]() -> Result<std::string_view> {
            if (failure) return std::unexpected(*failure);
            auto received = net::readAnswerPiece(stream, buffer, reading, context, run, piece);
            if (!received) {
                failure = received.error();
                return std::unexpected(*failure);
            }
            return std::string_view(piece.data(), *received);
        };
        (*readBody)(next);
        // What the reader left is read and dropped: a failure of the answer
        // itself comes before the reader's, and the connection stays usable.
        while (!failure) {
            auto rest = next();
            if (rest && rest->empty()) break;
        }
        if (failure) {
            response.bodyError = std::move(failure);
            return response;
        }
        response.bodyRead = true;
        keepOpen = reading.get().keep_alive() && buffer.size() == 0;
        return response;
    }
    std::string body;
    if (head.contentLength) body.reserve(std::min<std::uint64_t>(*head.contentLength, context.maxBodyBytes));
    auto read = net::readAnswerBody(stream, buffer, reading, context, run, [&body](std::string_view chunk) -> Status {
        body.append(chunk);
        return {};
    });
    if (!read) {
        response.bodyError = read.error();
        return response;
    }
    response.body = std::move(body);
    keepOpen = reading.get().keep_alive() && buffer.size() == 0;
    return response;
}

}  // namespace korvel::api
