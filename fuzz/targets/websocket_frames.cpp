// The terminal session's read path: any bytes as the server's WebSocket
// frames after a real handshake, cut into reads three ways; and frames made
// from the input, well-formed and then broken on purpose, which must read
// back to exactly their payloads and end with the reason.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "common/text.hpp"
#include "read_cuts.hpp"
#include "targets.hpp"
#include "terminal/server_frames.hpp"

namespace korvel::fuzz {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

constexpr std::size_t kMessageLimit = 4096;

// The server's side of a connection: it answers the client's upgrade
// request as a server would, then hands out the input one piece a read, then
// the end of the stream. What the client writes is kept.
class ReplayStream {
public:
    using executor_type = asio::io_context::executor_type;

    ReplayStream(asio::io_context& io, std::vector<std::string_view> pieces) : io_(io), pieces_(std::move(pieces)) {}

    executor_type get_executor() noexcept { return io_.get_executor(); }
    const std::string& written() const { return written_; }

    template <typename Buffers, typename Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(error_code, std::size_t)>(
            [this, buffers](auto done) {
                error_code ec;
                std::size_t n = 0;
                if (closed_) {
                    ec = asio::error::operation_aborted;
                } else if (!upgraded_) {
                    upgraded_ = true;
                    answer_ = upgradeAnswer();
                    n = asio::buffer_copy(buffers, asio::buffer(answer_));
                    require(n == answer_.size(), "the upgrade answer does not fit one read");
                } else if (next_ == pieces_.size()) {
                    ec = asio::error::eof;
                } else {
                    std::string_view& piece = pieces_[next_];
                    n = asio::buffer_copy(buffers, asio::buffer(piece.data(), piece.size()));
                    piece.remove_prefix(n);
                    if (piece.empty()) ++next_;
                }
                // Never complete inside the call, as no real stream does.
                asio::post(io_, beast::bind_front_handler(std::move(done), ec, n));
            },
            handler);
    }

    template <typename Buffers, typename Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(error_code, std::size_t)>(
            [this, buffers](auto done) {
                const error_code ec = closed_ ? error_code(asio::error::broken_pipe) : error_code();
                std::size_t n = 0;
                if (!ec) {
                    for (const auto buffer : beast::buffers_range(buffers)) {
                        written_.append(static_cast<const char*>(buffer.data()), buffer.size());
                        n += buffer.size();
                    }
                }
                asio::post(io_, beast::bind_front_handler(std::move(done), ec, n));
            },
            handler);
    }

    // The server ends the connection as soon as the client tears it down.
    template <typename Handler>
    friend void async_teardown(beast::role_type, ReplayStream& stream, Handler&& handler) {
        stream.closed_ = true;
        asio::post(stream.io_, beast::bind_front_handler(std::forward<Handler>(handler), error_code()));
    }

    friend void beast_close_socket(ReplayStream& stream) { stream.closed_ = true; }

private:
    // "101 Switching Protocols" with the accept value the client's key asks for.
    std::string upgradeAnswer() const {
        constexpr std::string_view kKeyField = "Sec-WebSocket-Key: ";
        const auto at = written_.find(kKeyField);
        require(at != std::string::npos, "the upgrade request has no key");
        const auto from = at + kKeyField.size();
        const std::string_view key = std::string_view(written_).substr(from, written_.find("\r\n", from) - from);
        websocket::detail::sec_ws_accept_type accept;
        websocket::detail::make_sec_ws_accept(accept, key);
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               std::string(accept.data(), accept.size()) + "\r\n\r\n";
    }

    asio::io_context& io_;
    std::vector<std::string_view> pieces_;
    std::size_t next_ = 0;
    bool upgraded_ = false;
    bool closed_ = false;
    std::string answer_;
    std::string written_;
};

// What the session would show: every message, and how the reading ended.
struct Outcome {
    std::vector<std::string> messages;
    std::string reason;  // protocolErrorText of the end
    error_code end;
    int ends = 0;
    std::string written;  // the client's bytes after its upgrade request

    bool keepReading() const { return true; }
    void message(std::string_view bytes) { messages.emplace_back(bytes); }
    void ended(const error_code& ec) {
        ++ends;
        end = ec;
        reason = terminal::protocolErrorText(ec);
    }

    bool sameAs(const Outcome& other) const { return messages == other.messages && reason == other.reason; }
};

Outcome readFrames(std::vector<std::string_view> pieces) {
    asio::io_context io;
    websocket::stream<terminal::BoundedClose<ReplayStream>> ws(io, std::move(pieces));
    ws.read_message_max(kMessageLimit);
    std::optional<error_code> upgraded;
    ws.async_handshake("127.0.0.1", "/vps/terminal", [&](error_code ec) { upgraded = ec; });
    io.run();
    require(upgraded.has_value() && !*upgraded, "the upgrade fails");
    const std::size_t requestSize = ws.next_layer().next_layer().written().size();

    Outcome outcome;
    beast::flat_buffer buffer;
    terminal::readMessages(ws, buffer, outcome);
    io.restart();
    io.run();
    require(outcome.ends == 1, "reading never ends, or ends twice");
    require(outcome.end.failed(), "reading ends without a reason");
    outcome.written = ws.next_layer().next_layer().written().substr(requestSize);
    return outcome;
}

// The close code of the last frame the client sent, or 0 when that was no
// close frame. A client masks every frame; the close code is the payload's
// first two bytes.
int lastCloseCode(std::string_view written) {
    int code = 0;
    while (written.size() >= 2) {
        const auto opcode = static_cast<unsigned char>(written[0]) & 0x0F;
        std::size_t length = static_cast<unsigned char>(written[1]) & 0x7F;
        std::size_t header = 2;
        if (length == 126) {
            require(written.size() >= 4, "the client wrote half a frame header");
            length = (static_cast<std::size_t>(static_cast<unsigned char>(written[2])) << 8) |
                     static_cast<unsigned char>(written[3]);
            header = 4;
        }
        require((static_cast<unsigned char>(written[1]) & 0x80) != 0, "the client sent an unmasked frame");
        require(length <= 125 || opcode < 8, "the client sent a long control frame");
        require(written.size() >= header + 4 + length, "the client wrote half a frame");
        const std::string_view mask = written.substr(header, 4);
        code = 0;
        if (opcode == 8 && length >= 2) {
            code = ((static_cast<unsigned char>(written[header + 4]) ^ static_cast<unsigned char>(mask[0])) << 8) |
                   (static_cast<unsigned char>(written[header + 5]) ^ static_cast<unsigned char>(mask[1]));
        }
        written.remove_prefix(header + 4 + length);
    }
    return code;
}

void checkAnyFrames(std::string_view input) {
    const Outcome outcome = readFrames(whole(input));
    require(outcome.sameAs(readFrames(byteByByte(input))), "one byte a read changes what is shown");
    require(outcome.sameAs(readFrames(cutByContent(input))), "other cuts change what is shown");
    for (const auto& message : outcome.messages) require(message.size() <= kMessageLimit, "a message is over the limit");
    // The server is told why the session left it.
    if (!outcome.reason.empty()) {
        const int code = lastCloseCode(outcome.written);
        require(code == 1002 || code == 1007 || code == 1009, "a broken protocol is not answered by its close code");
    }
}

// One server frame, unmasked, with the shortest length field.
std::string frame(unsigned char first, std::string_view payload) {
    std::string out(1, static_cast<char>(first));
    if (payload.size() < 126) {
        out += static_cast<char>(payload.size());
    } else {
        out += static_cast<char>(126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xFF);
    }
    out.append(payload);
    return out;
}

struct Broken {
    std::string bytes;
    std::string_view reason;
};

// The ways a server breaks the protocol that must end a session at once.
Broken brokenFrame(unsigned char choice) {
    switch (choice % 4) {
        case 0:  // a masked frame
            return {"\x82\x83\x01\x02\x03\x04" + std::string("abc"), "the server sent a masked frame"};
        case 1:  // text that is not UTF-8
            return {frame(0x81, "ok\xC3\x28"), "the server sent text that is not UTF-8"};
        case 2:  // a length of 2^63
            return {std::string("\x82\x7F\x80\0\0\0\0\0\0\0", 10), "the server sent a message over the size limit"};
        default:  // a close reason longer than a control frame may be
            return {frame(0x88, "\x03\xE8" + std::string(124, 'r')),
                    "the server sent a control frame longer than 125 bytes"};
    }
}

// Messages made from the input: a byte chooses text or binary, how many
// fragments, and whether a ping comes first; the next says how long it is.
// Text is made valid UTF-8, though a fragment may cut a character. The
// frames end with a normal close, or with a broken frame.
void checkMadeFrames(std::string_view input) {
    std::string frames;
    std::vector<std::string> payloads;
    while (input.size() >= 2 && frames.size() < 3 * kMessageLimit) {
        const auto choice = static_cast<unsigned char>(input[0]);
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[1]) * 17, input.size() - 2);
        std::string payload(input.substr(2, length));
        input.remove_prefix(2 + length);
        const bool text = (choice & 1) != 0;
        if (text) payload = toValidUTF8(payload);
        payload.resize(std::min(payload.size(), kMessageLimit));
        if ((choice & 2) != 0) frames += frame(0x89, "ping");
        const std::size_t fragments = 1 + (choice >> 2) % 4;
        const std::size_t step = payload.size() / fragments + 1;
        for (std::size_t i = 0; i < fragments; ++i) {
            const std::string_view part = std::string_view(payload).substr(std::min(i * step, payload.size()), step);
            const bool last = i + 1 == fragments;
            const unsigned char opcode = i > 0 ? 0x0 : text ? 0x1 : 0x2;
            frames += frame(static_cast<unsigned char>((last ? 0x80 : 0x00) | opcode), part);
        }
        payloads.push_back(std::move(payload));
    }
    const bool broken = !input.empty() && (static_cast<unsigned char>(input[0]) & 1) != 0;
    const Broken ending = brokenFrame(input.empty() ? 0 : static_cast<unsigned char>(input[0]) >> 1);
    // A close reason is at most 123 bytes of UTF-8.
    frames += broken ? ending.bytes
                     : frame(0x88, "\x03\xE8" + std::string(prefixAtBoundary(toValidUTF8(input.substr(0, 123)), 123)));

    const std::string_view text = frames;
    for (const auto& pieces : {whole(text), byteByByte(text), cutByContent(text)}) {
        const Outcome outcome = readFrames(pieces);
        require(outcome.messages == payloads, "the messages shown are not the payloads sent");
        if (broken) {
            require(outcome.reason == ending.reason, "a broken frame ends the session with another reason");
        } else {
            require(outcome.reason.empty() && outcome.end == websocket::error::closed,
                    "a normal close is taken for a broken protocol");
            require(lastCloseCode(outcome.written) == 1000, "a normal close is not answered");
        }
    }
}

}  // namespace

void fuzzWebSocketFrames(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = textOf(data, size);
    checkAnyFrames(input);
    checkMadeFrames(input);
}

}  // namespace korvel::fuzz
