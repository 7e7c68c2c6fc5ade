#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "common/error.hpp"
#include "router.hpp"
#include "service.hpp"

namespace korvel::sandbox {

// HTTP/1.1 over plain TCP or TLS. Connections are kept alive as the client
// asks, and served concurrently on the one thread that runs the io_context.
class Server {
public:
    // tls: null for plain HTTP; must outlive the server.
    Server(boost::asio::io_context& io, Service& service, const Router& router, boost::asio::ssl::context* tls);

    // Binds and listens; gives the real endpoint, also when port 0 was asked.
    Result<boost::asio::ip::tcp::endpoint> listen(const boost::asio::ip::address& address, unsigned short port);

    // Accepts connections until the io_context stops.
    void start();

private:
    boost::asio::io_context& io_;
    Service& service_;
    const Router& router_;
    boost::asio::ssl::context* tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace korvel::sandbox
