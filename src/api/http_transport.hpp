#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/body_reader.hpp"
#include "common/error.hpp"
#include "net/dialer.hpp"
#include "net/tls_sessions.hpp"
#include "net/url.hpp"

namespace korvel::api {

struct TransportSettings {
    net::DialerSettings dialer;
    // One limit for the whole exchange, redirects included: connect, TLS,
    // sending, waiting and reading the whole body.
    std::chrono::milliseconds timeout{30000};
    std::size_t maxBodyBytes = std::size_t{64} * 1024 * 1024;
    int maxRedirects = 10;
    // Shared by every transport of one command, so connections opened side
    // by side each resume with a ticket of their own; none: full handshakes.
    std::shared_ptr<net::TLSSessionStore> tlsSessions;
};

struct HTTPRequest {
    std::string method;
    net::URL url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Given, a successful answer's body goes here and not into the response.
    BodyReader readBody;
};

struct HTTPResponse {
    int status = 0;
    std::string statusText;  // "200 OK": the code, then the server's reason
    std::string body;
    std::string location;  // the "Location" header, for redirects
    bool bodyRead = false;  // the body went to the request's readBody
    // Set when the status line and headers arrived but the body did not
    // (closed early, too large, timed out): the caller still knows the status.
    std::optional<Error> bodyError;
};

// HTTP/1.1 over the program's dialer, with TLS for https. Keeps one
// connection open between requests and reuses it when the next request goes
// to the same origin. Follows redirects. Not for use by two threads at once.
class HTTPTransport {
public:
    explicit HTTPTransport(TransportSettings settings = {});
    ~HTTPTransport();
    HTTPTransport(const HTTPTransport&) = delete;
    HTTPTransport& operator=(const HTTPTransport&) = delete;

    // Fails with "<METHOD> <url>: <reason>" when no answer could be had.
    // The "Authorization" header is sent only to the request's own origin.
    Result<HTTPResponse> roundTrip(const HTTPRequest& request);

    const TransportSettings& settings() const { return settings_; }

    // How many connections this transport has opened so far.
    std::size_t connectionsOpened() const { return connectionsOpened_; }

private:
    struct Connection;
    struct Hop;

    Result<HTTPResponse> exchange(const Hop& hop, std::chrono::steady_clock::time_point deadline);
    Result<HTTPResponse> exchangeOn(Connection& connection, const Hop& hop,
                                    std::chrono::steady_clock::time_point deadline, bool& retryable);
    // The exchange itself, written once for plain and TLS streams.
    template <typename Stream>
    Result<HTTPResponse> exchangeOver(Stream& stream, Connection& connection, const Hop& hop,
                                      std::chrono::steady_clock::time_point deadline, bool& retryable);
    Result<Connection*> connectionFor(const Hop& hop, std::chrono::steady_clock::time_point deadline);
    void closeConnection();

    TransportSettings settings_;
    std::unique_ptr<Connection> connection_;
    std::size_t connectionsOpened_ = 0;
};

}  // namespace korvel::api
