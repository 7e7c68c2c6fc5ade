#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.hpp"
#include "common/error.hpp"

namespace korvel::api {

class HTTPTransport;  // one keep-alive connection with the network profile

// The program's only way to the service's REST API. One Client lives for one
// command; it keeps its connection open and reuses it for the next request.
class Client {
public:
    std::string BaseURL;
    std::string Token;
    std::shared_ptr<HTTPTransport> HTTPClient;
    bool Verbose = false;

    // When set, the verbose trace is appended here instead of being written to
    // standard error, so concurrent requests can replay it in order.
    std::string* traceBuffer = nullptr;

    // Sends one request; on a status below 400 gives the raw body undecoded.
    // A body, when given, is a map and is sent as compact JSON, sorted keys.
    Result<std::string> Request(std::string_view method, std::string_view path,
                                const std::optional<nlohmann::json>& body = std::nullopt);
    Result<std::string> Get(std::string_view path);
    Result<std::string> Post(std::string_view path, const std::optional<nlohmann::json>& body);
    Result<std::string> Delete(std::string_view path);

    // A client with the same settings on a connection of its own, for a
    // request that runs beside this client's.
    Client withOwnConnection() const;

private:
    void trace(std::string_view line);
};

// Never fails: a missing or unreadable login just leaves Token empty.
Result<Client> NewClient();

// Fails with "not authenticated. Run 'korvel auth' to login" without a token.
Result<Client> NewAuthenticatedClient();

// base + path with exactly one "/" at the seam.
std::string joinURL(std::string_view base, std::string_view path);

// Escapes a value for use as one component of a URL query.
std::string queryEscape(std::string_view value);

}  // namespace korvel::api
