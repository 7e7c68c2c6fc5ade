#pragma once

#include <chrono>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/system/error_code.hpp>

namespace korvel::net {

// When one operation must have ended: at `at`, `socket` is cancelled and the
// operation fails with boost::beast::error::timeout. Without a socket only
// the stream's own limits (a WebSocket's handshake time-out) end it.
struct OperationDeadline {
    boost::asio::ip::tcp::socket* socket = nullptr;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
};

// Runs one asynchronous operation to completion on `io`, which nothing else
// runs yet: code that works in blocking style gets the time limits that only
// asynchronous operations have. One timer, armed once, stands for the whole
// operation (a stream's own expiry would re-arm one for every read). The run
// stops as soon as the operation is done: a refused WebSocket upgrade leaves
// the handshake's timer behind, and waiting for it would hold the user up for
// the whole limit before the refusal is shown.
template <typename Start>
boost::system::error_code runOperation(boost::asio::io_context& io, Start&& start, OperationDeadline deadline = {}) {
    using boost::system::error_code;
    error_code result = boost::asio::error::would_block;
    bool done = false;
    bool expired = false;
    const bool timed = deadline.socket != nullptr && deadline.at != std::chrono::steady_clock::time_point::max();
    bool timerDone = !timed;
    boost::asio::steady_timer timer(io);
    if (timed) {
        timer.expires_at(deadline.at);
        timer.async_wait([&](error_code ec) {
            timerDone = true;
            if (ec || done) return;
            expired = true;
            error_code ignored;
            deadline.socket->cancel(ignored);
        });
    }
    std::forward<Start>(start)([&](error_code ec, auto&&...) {
        result = ec;
        done = true;
        timer.cancel();
    });
    io.restart();
    // The cancelled timer's handler still refers to this frame: it runs
    // before the frame goes, which takes no time once it is cancelled.
    while ((!done || !timerDone) && io.run_one() != 0) {
    }
    if (expired && result) result = boost::beast::error::timeout;
    return result;
}

}  // namespace korvel::net
