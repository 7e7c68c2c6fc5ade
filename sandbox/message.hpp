#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::sandbox {

// Objects keep the order they were given in, so raw records from a state
// file are served exactly as written.
using Json = nlohmann::ordered_json;

// One request as the endpoints see it, free of the HTTP library.
struct ApiRequest {
    std::string method;
    std::string target;                         // path with query, as received
    std::string path;                           // without the query
    std::map<std::string, std::string> query;   // decoded; the last of a repeated name wins
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string authorization;                  // the raw header, empty when absent
    std::string body;
    // How the request came over TLS: "full" (a full handshake), "resumed"
    // (a stored session), "early data" (sent with a resumed handshake);
    // empty over plain HTTP.
    std::string tls;
};

// One answer: JSON, except the web host's files.
struct ApiResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

}  // namespace korvel::sandbox
