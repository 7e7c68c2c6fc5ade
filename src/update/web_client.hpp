#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "update/proxy.hpp"

namespace korvel::update {

// A plain https client for the web host, the way any program on the machine
// would fetch a file: the system's name lookup, the proxy of the
// environment, certificate checks, and no headers of the program's own (no
// User-Agent, no token).
struct WebClientSettings {
    // There is no overall time limit, so a large download on a slow link
    // finishes; a server that stops sending is given up on after this long.
    std::chrono::milliseconds idleTimeout{60000};
    ProxyEnvironment proxy = ProxyEnvironment::fromProcess();
    int maxRedirects = 10;
};

// Takes the body as it arrives; an error stops the transfer.
using BodySink = std::function<Status(std::string_view chunk)>;

// An answer whose status line and headers have arrived; the body is still
// on the connection.
class WebResponse {
public:
    struct Connection;
    WebResponse(std::unique_ptr<Connection> connection, std::chrono::milliseconds idleTimeout);
    WebResponse(WebResponse&&) noexcept;
    WebResponse& operator=(WebResponse&&) noexcept;
    ~WebResponse();

    int status() const;
    // The announced body length, when the server gave one.
    std::optional<std::uint64_t> contentLength() const;

    // Hands the whole body to `sink`. Fails when the connection ends before
    // the body does, when no byte arrives for the idle time, or with the
    // sink's own error.
    Status readBody(const BodySink& sink);

private:
    std::unique_ptr<Connection> connection_;
    std::chrono::milliseconds idleTimeout_;
};

// GETs an https address, following redirects to https addresses only.
// Fails with "GET <url>: <reason>" when no answer arrives.
Result<WebResponse> webGet(std::string_view url, const WebClientSettings& settings);

// A small file: fails with "HTTP <status>" unless the status is 200, and
// when the body is larger than `limit` bytes.
Result<std::string> fetchSmallFile(std::string_view url, const WebClientSettings& settings, std::size_t limit);

}  // namespace korvel::update
