/*
 * Gives the answer readers their error texts and yes/no checks: time-out and size wording, whether
 * an error means the server ended the connection or the answer was cut short, redirect statuses,
 * methods that may be sent again, and the refusal of an unasked content coding. The functions
 * share no state.
 */
#include "net/http_answer.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include "common/text.hpp"

namespace korvel::net {

std::string timedOutText(std::chrono::milliseconds limit) {
    return "request timed out after " + durationText(limit);
}

std::string idleText(std::chrono::milliseconds limit) {
    return "no data received for " + durationText(limit);
}

std::string sizeText(std::size_t bytes) {
    // Whole mebibytes read as such: 2097152 gives "2 MiB", while 1000 gives "1000 bytes".
    if (bytes % (std::size_t{1024} * 1024) == 0) return std::to_string(bytes / (std::size_t{1024} * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool closedByPeer(const boost::system::error_code& ec) {
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset ||
           ec == boost::asio::error::broken_pipe || ec == boost::asio::ssl::error::stream_truncated ||
           ec == boost::beast::http::error::end_of_stream;
}

bool cutShort(const boost::system::error_code& ec) {
    // Unlike closedByPeer, this counts partial_message and leaves out broken_pipe, which a write
    // rather than a read meets.
    return ec == boost::beast::http::error::partial_message || ec == boost::asio::error::eof ||
           ec == boost::asio::error::connection_reset || ec == boost::asio::ssl::error::stream_truncated ||
           ec == boost::beast::http::error::end_of_stream;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isReplayable(std::string_view method) {
    // The match is exact and case-sensitive, so "get" is not replayable.
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

std::string unaskedEncodingError(std::string_view contentEncoding) {
    // Surrounding spaces and tabs are dropped, so " identity\t" counts as no coding at all.
    while (!contentEncoding.empty() && (contentEncoding.front() == ' ' || contentEncoding.front() == '\t')) {
        contentEncoding.remove_prefix(1);
    }
    while (!contentEncoding.empty() && (contentEncoding.back() == ' ' || contentEncoding.back() == '\t')) {
        contentEncoding.remove_suffix(1);
    }
    if (contentEncoding.empty() || equalFoldASCII(contentEncoding, "identity")) return "";
    // Caps how much of the server's text reaches the message.
    constexpr std::size_t kLongestShown = 64;
    return "answer in content encoding \"" + terminalSafe(prefixAtBoundary(contentEncoding, kLongestShown)) +
           "\", which korvel did not ask for";
}

}  // namespace korvel::net
