// The HTTP answer path: any bytes as the server's answer to a GET and to a
// HEAD, cut into reads three ways; and a well-formed answer made from the
// input, which must read back to exactly its body.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include "api/read_answer.hpp"
#include "common/chunk_source.hpp"
#include "read_cuts.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

constexpr std::size_t kBodyLimit = 4096;

// Hands out the answer one piece a read, as a socket would, then the end of
// the stream: the server closed the connection after its answer.
class ReplayStream {
public:
    using executor_type = asio::io_context::executor_type;

    ReplayStream(asio::io_context& io, std::vector<std::string_view> pieces) : io_(io), pieces_(std::move(pieces)) {}

    executor_type get_executor() noexcept { return io_.get_executor(); }

    // Bytes the reader never asked for are still here.
    bool holdsUnread() const { return next_ < pieces_.size(); }

    template <typename Buffers, typename Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(error_code, std::size_t)>(
            [this, buffers](auto done) {
                error_code ec;
                std::size_t n = 0;
                if (next_ == pieces_.size()) {
                    ec = asio::error::eof;
                } else {
                    std::string_view& piece = pieces_[next_];
                    n = asio::buffer_copy(buffers, asio::buffer(piece.data(), piece.size()));
                    piece.remove_prefix(n);
                    if (piece.empty()) ++next_;
                }
                // Never complete inside the call, as no real stream does.
                asio::post(io_, boost::beast::bind_front_handler(std::move(done), ec, n));
            },
            handler);
    }

private:
    asio::io_context& io_;
    std::vector<std::string_view> pieces_;
    std::size_t next_ = 0;
};

struct Outcome {
    std::optional<api::HTTPResponse> response;
    std::string error;  // the failure's, or the body's
    bool retryable = false;
    bool keepOpen = false;
    bool unread = false;  // the answer's reader stopped before the stream's end

    // Everything but whether the connection may stay open, which depends on
    // whether bytes past the answer had arrived yet, and which error a
    // broken answer gets: Beast reads a header's lines as they come when it
    // has them all at once, but waits for its end when it came in pieces.
    bool sameAs(const Outcome& other) const {
        auto fields = [](const Outcome& o) {
            return o.response ? std::tuple(o.response->status, o.response->statusText, o.response->body,
                                           o.response->location, o.response->bodyError.has_value())
                              : std::tuple(0, std::string(), std::string(), std::string(), false);
        };
        return response.has_value() == other.response.has_value() && fields(*this) == fields(other) &&
               error.empty() == other.error.empty() && retryable == other.retryable;
    }
};

// How the body is read: whole into the answer, or by a reader that asks for
// each piece (and may stop asking early).
enum class BodyTaking { Whole, ByReader, ByReaderStoppingEarly };

Outcome readAs(std::string_view method, std::vector<std::string_view> pieces,
               BodyTaking taking = BodyTaking::Whole) {
    asio::io_context io;
    ReplayStream stream(io, std::move(pieces));
    boost::beast::flat_buffer buffer;
    auto run = [&](auto start) {
        std::optional<error_code> result;
        start([&](error_code ec, auto&&...) { result = ec; });
        io.restart();
        io.run();
        require(result.has_value(), "a read of the answer never ended");
        return *result;
    };
    const net::AnswerContext context{method, true, kBodyLimit, std::chrono::milliseconds(1000),
                                     std::chrono::steady_clock::time_point::max()};
    Outcome outcome;
    std::string taken;
    const api::BodyReader reader = [&](const ChunkSource& next) {
        for (;;) {
            auto piece = next();
            if (!piece || piece->empty()) return;
            require(piece->size() <= net::kBodyChunkBytes, "a piece is larger than the reader's buffer");
            taken.append(*piece);
            if (taking == BodyTaking::ByReaderStoppingEarly) return;
        }
    };
    auto response = api::readAnswer(stream, buffer, context, run,
                                    taking == BodyTaking::Whole ? nullptr : &reader, outcome.retryable,
                                    outcome.keepOpen);
    outcome.unread = stream.holdsUnread();
    if (!response) {
        outcome.error = response.error().text();
        return outcome;
    }
    if (response->bodyError) outcome.error = response->bodyError->text();
    // What a reader took stands for the body, so outcomes compare alike; a
    // reader that stopped early took less, which only its caller sees.
    if (response->bodyRead && taking == BodyTaking::ByReader) response->body = std::move(taken);
    outcome.response = std::move(*response);
    return outcome;
}

bool knownError(const std::string& text) {
    return text == "answer larger than 4096 bytes" || text == "connection closed before the whole answer was received" ||
           text == "server closed the connection without answering" || text.starts_with("malformed answer: ") ||
           (text.starts_with("answer in content encoding \"") && text.ends_with("\", which korvel did not ask for"));
}

void checkAnyAnswer(std::string_view text) {
    for (const std::string_view method : {"GET", "HEAD"}) {
        const Outcome outcome = readAs(method, whole(text));
        require(outcome.sameAs(readAs(method, byteByByte(text))), "one byte a read changes the outcome");
        // A successful answer's body read by a reader: the same body, the
        // same failures, whatever the reader does.
        const bool success = outcome.response && outcome.response->status >= 200 && outcome.response->status < 300;
        for (const auto& pieces : {whole(text), byteByByte(text)}) {
            const Outcome byReader = readAs(method, pieces, BodyTaking::ByReader);
            require(byReader.sameAs(outcome) && byReader.keepOpen == readAs(method, pieces).keepOpen,
                    "a reader of the body changes the outcome");
            const Outcome stopping = readAs(method, pieces, BodyTaking::ByReaderStoppingEarly);
            require(stopping.error.empty() == outcome.error.empty() && stopping.keepOpen == byReader.keepOpen,
                    "a reader that stops early changes the outcome");
            require(!success || !stopping.error.empty() || (stopping.response && stopping.response->bodyRead),
                    "a successful answer's body did not go to the reader");
        }
        require(outcome.sameAs(readAs(method, cutByContent(text))), "other cuts change the outcome");
        require(outcome.error.empty() || knownError(outcome.error), "an error is not one of the short texts");
        require(!outcome.retryable || outcome.error == "server closed the connection without answering",
                "a request is retried after the server answered");
        if (!outcome.response) {
            require(!outcome.keepOpen, "a connection stays open after a failed answer");
            continue;
        }
        const api::HTTPResponse& response = *outcome.response;
        require(response.status >= 100 && response.status <= 999, "an answer's status is out of range");
        require(response.status >= 200 || response.status == 101, "an interim answer is taken as the answer");
        require(response.statusText.starts_with(std::to_string(response.status)), "a status text lacks its code");
        require(response.body.size() <= kBodyLimit, "a body is larger than the limit");
        require(method != "HEAD" || response.body.empty(), "an answer to HEAD has a body");
        require(!response.bodyError || (response.body.empty() && !outcome.keepOpen),
                "a body that failed is kept, or its connection is");
    }
}

// An answer made from the input: its first byte chooses the framing, the
// rest is the body, cut into chunks where the body's own bytes say.
void checkWellFormedAnswer(std::string_view input) {
    if (input.empty()) return;
    const auto choice = static_cast<unsigned char>(input.front());
    const std::string_view body = input.substr(1, kBodyLimit);
    const bool chunked = (choice & 1) != 0;
    const bool interim = (choice & 2) != 0;
    const bool close = (choice & 4) != 0;
    const bool extra = (choice & 8) != 0;

    std::string head;
    if (interim) head += "HTTP/1.1 100 Continue\r\n\r\n";
    head += "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (close) head += "Connection: close\r\n";
    std::string payload;
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t length = std::min<std::size_t>(1 + static_cast<unsigned char>(body[at]) % 97,
                                                             body.size() - at);
            char size[20];
            std::snprintf(size, sizeof size, "%zx", length);
            payload.append(size).append((choice & 16) != 0 ? ";x=y\r\n" : "\r\n");
            payload.append(body.substr(at, length)).append("\r\n");
            at += length;
        }
        payload += "0\r\n\r\n";
    } else {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        payload = body;
    }
    // Bytes of a next answer nobody asked for: the connection cannot be reused.
    const std::string after = extra ? "HTTP/1.1 200 OK\r\n" : "";

    for (const std::string_view method : {"GET", "HEAD"}) {
        const std::string answer = head + (method == "HEAD" ? "" : payload) + after;
        const std::string_view text = answer;
        for (const auto& pieces : {whole(text), byteByByte(text), cutByContent(text)}) {
            const Outcome outcome = readAs(method, pieces);
            require(outcome.response && outcome.error.empty(), "a well-formed answer fails");
            require(outcome.response->status == 200 && outcome.response->statusText == "200 OK",
                    "a well-formed answer reads back with another status");
            require(outcome.response->body == (method == "HEAD" ? std::string_view() : body),
                    "a well-formed answer reads back with another body");
            require(!close || !outcome.keepOpen, "a connection the server closes is kept");
        }
        // Even handed over at once, an answer is read in the reader's own
        // pieces, and its last piece may end where the answer does: bytes
        // past it that nobody has read yet cannot be seen.
        const Outcome inOneRead = readAs(method, whole(text));
        require(inOneRead.keepOpen == (!close && !extra) || (!close && extra && inOneRead.unread),
                "the connection is kept or closed wrongly");
    }
}

}  // namespace

void fuzzHTTPAnswer(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    checkAnyAnswer(text);
    checkWellFormedAnswer(text);
}

}  // namespace korvel::fuzz
