#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>

// The server's side of a session's WebSocket: its messages read one after
// another over any stream, a broken protocol told apart from an ordinary
// end, and a close that waits only briefly for the server to let go. The
// session drives it over its TCP or TLS stream, the websocket_frames fuzz
// target over a stream that replays bytes.
namespace korvel::terminal {

// How long a close waits for the server to end the connection before it is
// dropped anyway.
inline constexpr std::chrono::milliseconds kCloseWait{2000};

// Why the session dropped the connection, when the server broke the
// protocol (a masked frame, text that is not UTF-8, a message over the
// limit, an over-long control frame, ...): "the server sent ...". Empty
// when the connection simply ended: a close from the server, the end of the
// stream, a failed network.
std::string protocolErrorText(const boost::system::error_code& ec);

// The stream under a WebSocket, changed only in how it is torn down after a
// close. Beast waits for the server to end the connection after its close
// frame, and after a protocol error it waits with no limit at all, so a
// server that keeps the connection open would hold the session for as long
// as it likes: here the wait ends after kCloseWait and the connection is
// dropped. Either way the teardown counts as done, so a read that failed
// reports why it failed, not how the connection ended.
template <typename Next>
class BoundedClose {
public:
    using executor_type = typename Next::executor_type;

    template <typename... Args>
    explicit BoundedClose(Args&&... args) : next_(std::forward<Args>(args)...) {}

    Next& next_layer() { return next_; }
    const Next& next_layer() const { return next_; }
    executor_type get_executor() noexcept { return next_.get_executor(); }

    template <typename Buffers, typename Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <typename Buffers, typename Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

    // Found by Beast through argument-dependent lookup.
    template <typename Handler>
    friend void async_teardown(boost::beast::role_type role, BoundedClose& stream, Handler&& handler) {
        auto timer = std::make_shared<boost::asio::steady_timer>(stream.get_executor(), kCloseWait);
        timer->async_wait([&stream](const boost::system::error_code& ec) {
            if (!ec) boost::beast::close_socket(boost::beast::get_lowest_layer(stream.next_));
        });
        using boost::beast::websocket::async_teardown;
        async_teardown(role, stream.next_,
                       [timer, handler = std::forward<Handler>(handler)](const boost::system::error_code&) mutable {
                           timer->cancel();
                           std::move(handler)(boost::system::error_code{});
                       });
    }

private:
    Next next_;
};

// Reads the server's messages into `buffer` one after another. Before each
// read it asks reader.keepReading(), hands every message to
// reader.message(bytes), and ends with reader.ended(error): the read's
// error, or none when keepReading said no.
template <typename WebSocket, typename Reader>
void readMessages(WebSocket& ws, boost::beast::flat_buffer& buffer, Reader& reader) {
    if (!reader.keepReading()) {
        reader.ended(boost::system::error_code{});
        return;
    }
    ws.async_read(buffer, [&ws, &buffer, &reader](const boost::system::error_code& ec, std::size_t) {
        if (ec) {
            reader.ended(ec);
            return;
        }
        const auto data = buffer.cdata();
        reader.message(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer.consume(buffer.size());
        readMessages(ws, buffer, reader);
    });
}

}  // namespace korvel::terminal
