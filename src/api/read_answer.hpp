#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// request.
template <typename Stream, typename Run>
Result<HTTPResponse> readAnswer(Stream& stream, boost::beast::flat_buffer& buffer, const net::AnswerContext& context,
                                Run&& run, bool& retryable, bool& keepOpen) {
    keepOpen = false;
    std::optional<net::AnswerParser> parser;
    const auto head = TRY(net::readAnswerHead(stream, buffer, parser, context, run, retryable));
    HTTPResponse response;
    response.status = head.status;
    response.statusText = head.statusText;
    response.location = head.location.value_or("");
    std::string body;
    if (head.contentLength) body.reserve(std::min<std::uint64_t>(*head.contentLength, context.maxBodyBytes));
    // readAnswerHead leaves the parser there whenever it succeeds.
    auto& reading = *parser;  // NOLINT(bugprone-unchecked-optional-access)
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
