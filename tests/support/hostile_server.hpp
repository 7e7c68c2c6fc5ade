#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

namespace korvel::test {

// One accepted connection of a HostileServer, as its script sees it: raw
// bytes in and out, over TLS when the server speaks it.
class HostileConnection {
public:
    // Reads one request (head and a Content-Length body) and gives its first
    // line, e.g. "GET /vps/list HTTP/1.1"; empty once the client is gone.
    std::string readRequest();
    // The last request read: its head (request line and header lines, each
    // ending in CRLF) and its body.
    const std::string& head() const { return head_; }
    const std::string& body() const { return body_; }
    // Whether the connection speaks TLS.
    bool secure() const { return tls_ != nullptr; }
    // Accepts the WebSocket upgrade the last request asked for; false once
    // the client is gone.
    bool acceptUpgrade();
    // False once the client is gone.
    bool write(std::string_view bytes);
    // Keeps the connection open and silent until the server stops.
    void stall();
    // Keeps it silent for that long, or until the server stops.
    void pause(std::chrono::milliseconds duration);
    // Ends the connection with an orderly close of both directions.
    void close();
    // Ends the connection with a reset instead of an orderly close.
    void reset();

private:
    friend class HostileServer;
    HostileConnection(boost::asio::ip::tcp::socket& socket, boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>* tls,
                      const std::atomic<bool>& stopping)
        : socket_(socket), tls_(tls), stopping_(stopping) {}
    std::size_t readSome(char* into, std::size_t size);

    boost::asio::ip::tcp::socket& socket_;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>* tls_;
    const std::atomic<bool>& stopping_;
    std::string pending_;
    std::string head_;  // of the last request
    std::string body_;
};

// A server on 127.0.0.1 that misbehaves on purpose: every connection it
// accepts is handed to the script, one thread each. Stopping it ends every
// stalled script and connection.
class HostileServer {
public:
    using Script = std::function<void(HostileConnection&)>;
    struct TLS {
        std::string certificate;  // PEM files
        std::string key;
        bool oldProtocolsOnly = false;  // offer TLS 1.0 and 1.1, nothing newer
        // Serve plain HTTP on the same port too, to a client whose first
        // byte does not open a TLS handshake.
        bool plainToo = false;
    };

    explicit HostileServer(Script script, std::optional<TLS> tls = std::nullopt);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string url() const;  // http:// or https://127.0.0.1:PORT
    std::uint16_t port() const;

private:
    void acceptLoop();
    void serve(const std::shared_ptr<boost::asio::ip::tcp::socket>& socket);

    Script script_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    bool plainToo_ = false;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
    std::vector<std::thread> threads_;
};

}  // namespace korvel::test
