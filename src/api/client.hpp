// src/api/: every call korvel makes to the service's REST API, typed and
// grouped by resource (vps, billing, domains, auth, exec), with the records
// the answers decode into, the client they go through and its transport.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.hpp"
#include "api/body_reader.hpp"
#include "common/error.hpp"

namespace korvel::api {

// How the program names itself to the service, on API requests and on the
// terminal's WebSocket alike.
inline constexpr std::string_view kUserAgent = "korvel-cli/1.0";

// A request described before it is sent: what a call would put on the wire
// (method, path and JSON body; never a header or the token), so a dry run
// shows exactly what the call itself sends.
struct PlannedRequest {
    std::string method;   // "POST"
    std::string path;     // "/vps/order"
    nlohmann::json body;  // a map, sent as compact JSON with sorted keys
};

class HTTPTransport;  // one keep-alive connection with the network profile

// The program's only way to the service's REST API. One Client lives for one
// command; it keeps its connection open and reuses it for the next request.
class Client {
public:
    std::string baseURL;
    std::string token;
    std::shared_ptr<HTTPTransport> transport;
    bool verbose = false;

    // Where the verbose trace goes, a piece at a time. Requests that run side
    // by side each give a sink of their own (a buffer), so their traces can
    // be replayed in order afterwards.
    std::function<void(std::string_view)> traceSink;

    // Sends one request; on a status below 400 gives the raw body undecoded.
    // A body, when given, is a map and is sent as compact JSON, sorted keys.
    Result<std::string> request(std::string_view method, std::string_view path,
                                const std::optional<nlohmann::json>& body = std::nullopt);
    Result<std::string> get(std::string_view path);
    Result<std::string> post(std::string_view path, const std::optional<nlohmann::json>& body);
    Result<std::string> del(std::string_view path);
    Result<std::string> send(const PlannedRequest& planned);
    // A GET whose answer's body, on a status below 400, goes to `readBody`
    // as it arrives rather than being returned whole. With the trace on, the
    // body is read whole and traced first, then handed over in one piece.
    Status getInto(std::string_view path, const BodyReader& readBody);

    // A client with the same settings on a connection of its own, for a
    // request that runs beside this client's.
    Client withOwnConnection() const;

private:
    void trace(std::string_view line);
    Result<std::string> exchange(std::string_view method, std::string_view path,
                                 const std::optional<nlohmann::json>& body, const BodyReader* readBody);
};

// Both read the profile's address and login (the empty name is the
// default profile). Never fails: a missing or unreadable login just leaves
// the token empty.
Result<Client> newClient(std::string_view profile = {});

// Fails with "not authenticated. Run 'korvel auth' to login" without a token.
Result<Client> newAuthenticatedClient(std::string_view profile = {});

// base + path with exactly one "/" at the seam.
std::string joinURL(std::string_view base, std::string_view path);

// Escapes a value for use as one component of a URL query.
std::string queryEscape(std::string_view value);

}  // namespace korvel::api
