#pragma once

#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

namespace korvel::net {

// Runs one asynchronous operation to completion on `io`, which nothing else
// runs. Code that works in blocking style uses this for the time limits that
// only asynchronous operations have: the stream's expiry ends the operation.
template <typename Start>
boost::system::error_code runOperation(boost::asio::io_context& io, Start&& start) {
    boost::system::error_code result = boost::asio::error::would_block;
    std::forward<Start>(start)([&result](boost::system::error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run();
    return result;
}

}  // namespace korvel::net
