#include "hostile_server.hpp"

#include <chrono>
#include <cstdlib>
#include <strings.h>
#include <sys/socket.h>

#include <boost/asio/write.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <openssl/ssl.h>

namespace korvel::test {

using boost::asio::ip::tcp;
namespace ssl = boost::asio::ssl;

std::size_t HostileConnection::readSome(char* into, std::size_t size) {
    boost::system::error_code ec;
    // Any error, including end of stream, reads as 0 bytes, which callers take to mean the client
    // is gone.
    const std::size_t n = tls_ != nullptr ? tls_->read_some(boost::asio::buffer(into, size), ec)
                                          : socket_.read_some(boost::asio::buffer(into, size), ec);
    return ec ? 0 : n;
}

std::string HostileConnection::readRequest() {
    char buffer[16384];
    std::size_t headEnd;
    // Bytes left over from earlier reads stay in pending_, so a request pipelined behind the last
    // one is not lost.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        const std::size_t n = readSome(buffer, sizeof buffer);
        if (n == 0) return "";
        pending_.append(buffer, n);
    }
    // head_ keeps the CRLF that ends the last header line, so every header line ends in CRLF, as
    // acceptUpgrade's search expects.
    head_ = pending_.substr(0, headEnd + 2);
    const std::string& head = head_;
    std::size_t length = 0;
    // Each header starts two bytes after a CRLF, and the loop stops when that CRLF is the last two
    // bytes of the head. If Content-Length appears twice, the last one wins.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
         at = head.find("\r\n", at + 2)) {
        constexpr std::string_view kLength = "content-length:";
        if (::strncasecmp(head.c_str() + at + 2, kLength.data(), kLength.size()) == 0) {
            // strtoul skips leading spaces, so "Content-Length: 12" gives 12. A value that is not
            // a number gives 0.
            length = std::strtoul(head.c_str() + at + 2 + kLength.size(), nullptr, 10);
        }
    }
    // For example, with the blank line found at offset 40 and a length of 12, wanted is 40 + 4 +
    // 12 = 56: the head, CRLFCRLF, then the body.
    std::size_t wanted = headEnd + 4 + length;
    while (pending_.size() < wanted) {
        const std::size_t n = readSome(buffer, sizeof buffer);
        if (n == 0) return "";
        pending_.append(buffer, n);
    }
    body_ = pending_.substr(headEnd + 4, length);
    // Only this request's bytes are dropped; anything after them is kept for the next readRequest.
    pending_.erase(0, wanted);
    return head.substr(0, head.find("\r\n"));
}

bool HostileConnection::acceptUpgrade() {
    constexpr std::string_view kKeyField = "\r\nsec-websocket-key:";
    std::string key;
    // The header name is matched case-insensitively at each line start. The value runs from the
    // first non-space after the colon to that line's CRLF.
    for (std::size_t at = head_.find("\r\n"); at != std::string::npos; at = head_.find("\r\n", at + 2)) {
        if (::strncasecmp(head_.c_str() + at, kKeyField.data(), kKeyField.size()) != 0) continue;
        const std::size_t from = head_.find_first_not_of(' ', at + kKeyField.size());
        key = head_.substr(from, head_.find("\r\n", from) - from);
    }
    // Beast's own computation of the answer to the key, as its server uses it.
    boost::beast::websocket::detail::sec_ws_accept_type accept;
    boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
    return write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                 std::string(accept.data(), accept.size()) + "\r\n\r\n");
}

bool HostileConnection::write(std::string_view bytes) {
    boost::system::error_code ec;
    if (tls_ != nullptr) {
        // boost::asio::write keeps writing until every byte is sent or an error occurs.
        boost::asio::write(*tls_, boost::asio::buffer(bytes), ec);
    } else {
        boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    }
    return !ec;
}

void HostileConnection::stall() {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void HostileConnection::pause(std::chrono::milliseconds duration) {
    constexpr auto kStep = std::chrono::milliseconds(10);
    // It sleeps in 10 ms steps so that a stopping server cuts the pause short. For example, 25 ms
    // runs three steps, 30 ms in all.
    for (auto waited = std::chrono::milliseconds(0); waited < duration && !stopping_; waited += kStep) {
        std::this_thread::sleep_for(kStep);
    }
}

void HostileConnection::close() {
    boost::system::error_code ec;
    // This is a shutdown, not a close: the socket object stays in the server's sockets_ until the
    // server is destroyed.
    socket_.shutdown(tcp::socket::shutdown_both, ec);
}

void HostileConnection::reset() {
    // SO_LINGER on with a zero timeout makes close send a TCP reset and discard unsent data
    // instead of a FIN.
    const linger abortive{1, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    boost::system::error_code ec;
    socket_.close(ec);
}

HostileServer::HostileServer(Script script, std::optional<TLS> tls)
    : script_(std::move(script)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    if (tls) {
        plainToo_ = tls->plainToo;
        tls_ = std::make_unique<ssl::context>(ssl::context::tls_server);
        tls_->use_certificate_chain_file(tls->certificate);
        tls_->use_private_key_file(tls->key, ssl::context::pem);
        if (tls->oldProtocolsOnly) {
            // Level 0: the server must be willing to speak what no modern
            // client accepts, or the test would only show the server refusing.
            SSL_CTX_set_security_level(tls_->native_handle(), 0);
            SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_VERSION);
            SSL_CTX_set_max_proto_version(tls_->native_handle(), TLS1_1_VERSION);
        }
    }
    // The thread starts last, after tls_ and plainToo_ are set, because acceptLoop and serve read
    // them.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer() {
    // stopping_ is set before the acceptor is shut down, so the blocked accept fails and
    // acceptLoop returns without serving another connection.
    stopping_ = true;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutting down every accepted socket wakes scripts blocked in a read, which then get 0.
        // Stalled or pausing scripts end through stopping_.
        for (auto& socket : sockets_) ::shutdown(socket->native_handle(), SHUT_RDWR);
    }
    for (auto& thread : threads_) thread.join();
}

std::string HostileServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::uint16_t HostileServer::port() const {
    return acceptor_.local_endpoint().port();
}

void HostileServer::acceptLoop() {
    while (!stopping_) {
        auto socket = std::make_shared<tcp::socket>(io_);
        boost::system::error_code ec;
        acceptor_.accept(*socket, ec);
        // A connection accepted while the server is stopping is dropped rather than served.
        if (ec || stopping_) return;
        std::lock_guard lock(mutex_);
        // The socket is kept so the destructor can shut it down; the thread's copy of the
        // shared_ptr keeps it alive too.
        sockets_.push_back(socket);
        threads_.emplace_back([this, socket] { serve(socket); });
    }
}

namespace {

// Whether the first byte the client sent, left unread, opens a TLS handshake.
bool opensTLSHandshake(tcp::socket& socket) {
    // The content type of a TLS handshake record, which a ClientHello opens with.
    constexpr char kHandshakeRecord = 0x16;
    char first = 0;
    boost::system::error_code ec;
    // message_peek leaves the byte unread, so the TLS handshake or the plain script still reads
    // it.
    return socket.receive(boost::asio::buffer(&first, 1), tcp::socket::message_peek, ec) == 1 &&
           first == kHandshakeRecord;
}

}  // namespace

void HostileServer::serve(const std::shared_ptr<tcp::socket>& socket) {
    // The connection is plain when there is no TLS, or when both are served and the first byte
    // does not open a handshake.
    if (!tls_ || (plainToo_ && !opensTLSHandshake(*socket))) {
        HostileConnection connection(*socket, nullptr, stopping_);
        script_(connection);
        return;
    }
    // The stream borrows the socket: reads and writes go through the stream, while close and reset
    // act on the raw socket.
    ssl::stream<tcp::socket&> stream(*socket, *tls_);
    boost::system::error_code ec;
    stream.handshake(ssl::stream_base::server, ec);
    if (ec) return;  // the client refused us: that is what TLS cases test
    HostileConnection connection(*socket, &stream, stopping_);
    script_(connection);
}

}  // namespace korvel::test
