#include "api/client.hpp"

#include <exception>

#include <fmt/format.h>

#include "api/http_transport.hpp"
#include "api/trace_mask.hpp"
#include "common/json_decode.hpp"
#include "common/json_text.hpp"
#include "config/config.hpp"
#include "config/profile.hpp"
#include "net/url.hpp"

namespace korvel::api {
namespace {

constexpr std::size_t kShortestMaskedToken = 8;

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    if (what.empty()) return text;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The two texts an answer of 400 or more may carry.
struct ErrorBody {
    std::string error;
    std::string message;

    static constexpr auto fields() {
        return std::tuple{field("error", &ErrorBody::error), field("message", &ErrorBody::message)};
    }
};

// The fixed texts of the statuses every command treats alike.
std::optional<APIError> wellKnownStatus(int status) {
    if (status == 401) return APIError{401, "Authentication expired. Run 'korvel auth' to re-login", ""};
    if (status == 429) return APIError{429, "Rate limited. Please wait and try again", ""};
    return std::nullopt;
}

// An answer of 400 or more: the server's "error" text, else its "message"
// text; a body that is not such an object leaves the message empty.
APIError errorFromBody(int status, std::string body) {
    APIError apiError{status, "", std::move(body)};
    auto texts = decodeRecord<ErrorBody>(apiError.body, "errorBody");
    if (texts) apiError.message = texts->error.empty() ? texts->message : texts->error;
    return apiError;
}

}  // namespace

void Client::trace(std::string_view line) {
    if (verbose && traceSink) traceSink(line);
}

Result<std::string> Client::request(std::string_view method, std::string_view path,
                                    const std::optional<nlohmann::json>& body) {
    return exchange(method, path, body, nullptr);
}

Status Client::getInto(std::string_view path, const BodyReader& readBody) {
    TRY(exchange("GET", path, std::nullopt, &readBody));
    return {};
}

Result<std::string> Client::exchange(std::string_view method, std::string_view path,
                                     const std::optional<nlohmann::json>& body, const BodyReader* readBody) {
    // The token never leaves in any text: not in a trace line, not in an
    // error, not even when a server put it into a redirect address. Strings
    // shorter than a real token are too common in ordinary text to be
    // replaced without garbling it.
    auto masked = [this](std::string text) {
        return token.size() < kShortestMaskedToken ? text : replaceAll(std::move(text), token, "[TOKEN]");
    };
    auto failMasked = [&](const Error& error, ErrorKind kind) {
        return std::unexpected(Error(masked(error.text())).withKind(kind));
    };

    if (auto base = net::checkBaseURL(baseURL); !base) return failMasked(base.error(), ErrorKind::Local);
    const std::string url = joinURL(baseURL, path);
    const std::string shownURL = net::withoutUserinfo(url);
    trace(fmt::format("[DEBUG] {} {}\n", method, masked(shownURL)));

    std::optional<std::string> payload;
    if (body) {
        payload = encodeJSON(*body, false);
        trace(fmt::format("[DEBUG] Request body: {}\n", *payload));
    }

    auto target = net::parseURL(url);
    if (!target) {
        trace(fmt::format("[DEBUG] Request create error: {}\n", masked(target.error().text())));
        return failMasked(target.error(), ErrorKind::Local);
    }
    HTTPRequest httpRequest{std::string(method), std::move(*target), {}, std::move(payload), {}};
    // The trace shows the whole body, so it is read whole.
    if (readBody != nullptr && !verbose) httpRequest.readBody = *readBody;
    httpRequest.headers.emplace_back("Content-Type", "application/json");
    httpRequest.headers.emplace_back("User-Agent", std::string(kUserAgent));
    httpRequest.headers.emplace_back("Accept-Encoding", "identity");
    if (!token.empty()) {
        httpRequest.headers.emplace_back("Authorization", "Bearer " + token);
        trace("[DEBUG] Auth: Bearer [TOKEN]\n");
    }

    if (!transport) transport = std::make_shared<HTTPTransport>();
    Result<HTTPResponse> response = fail("");
    try {
        response = transport->roundTrip(httpRequest);
    } catch (const std::exception& e) {
        response = fail(std::string(method) + " " + shownURL + ": " + e.what());
    }
    if (!response) {
        trace(fmt::format("[DEBUG] HTTP error: {}\n", masked(response.error().text())));
        return failMasked(response.error(), ErrorKind::Network);
    }

    trace(fmt::format("[DEBUG] Response status: {} {}\n", response->status, response->statusText));
    if (const auto& bodyError = response->bodyError) {
        const Error readError(std::string(method) + " " + shownURL + ": " + bodyError->text());
        trace(fmt::format("[DEBUG] Read body error: {}\n", masked(readError.text())));
        // A body cut short or refused (its size, its coding) is the
        // server's fault as much as the network's; either way not ours.
        return failMasked(readError, ErrorKind::Network);
    }
    if (verbose) trace(fmt::format("[DEBUG] Response body: {}\n", withCredentialsMasked(response->body)));

    if (auto known = wellKnownStatus(response->status)) return std::unexpected(errorFrom(*known));
    if (response->status < 400) {
        if (readBody != nullptr && !response->bodyRead) (*readBody)(sourceOf(response->body));
        return std::move(response->body);
    }
    return std::unexpected(errorFrom(errorFromBody(response->status, std::move(response->body))));
}

Result<std::string> Client::get(std::string_view path) {
    return request("GET", path);
}

Result<std::string> Client::post(std::string_view path, const std::optional<nlohmann::json>& body) {
    return request("POST", path, body);
}

Result<std::string> Client::del(std::string_view path) {
    return request("DELETE", path);
}

Result<std::string> Client::send(const PlannedRequest& planned) {
    return request(planned.method, planned.path, planned.body);
}

Client Client::withOwnConnection() const {
    Client copy;
    copy.baseURL = baseURL;
    copy.token = token;
    copy.verbose = verbose;
    copy.traceSink = traceSink;
    copy.transport = std::make_shared<HTTPTransport>(transport ? transport->settings() : TransportSettings{});
    return copy;
}

namespace {

constexpr const char* kTLSSessionsFile = "tls-sessions.json";
constexpr const char* kDNSCacheFile = "dns-cache.json";

Client clientWithoutToken(std::string_view profile) {
    Client client;
    client.baseURL = config::getAPIURL(profile);
    TransportSettings settings;
    if (auto dir = config::profileDir(profile)) {
        settings.dialer.resolver.cacheFile = *dir + "/" + kDNSCacheFile;
        settings.tlsSessions = std::make_shared<net::TLSSessionStore>(*dir + "/" + kTLSSessionsFile);
    }
    client.transport = std::make_shared<HTTPTransport>(std::move(settings));
    return client;
}

}  // namespace

Result<Client> newClient(std::string_view profile) {
    Client client = clientWithoutToken(profile);
    if (auto token = config::loadAccessToken(profile); token) client.token = std::move(token->value);
    return client;
}

Result<Client> newAuthenticatedClient(std::string_view profile) {
    Client client = clientWithoutToken(profile);
    auto token = config::loadAccessToken(profile);
    if (token && !token->value.empty()) {
        client.token = std::move(token->value);
        return client;
    }
    // A refused KORVEL_TOKEN or a failed token command is named rather than
    // passed off as a missing login, which would send the user to log in
    // for nothing.
    if (!token && (config::environmentTokenSet() || token.error().kind() == ErrorKind::Auth)) {
        return std::unexpected(token.error());
    }
    return failOfKind(ErrorKind::Auth, "not authenticated. Run 'korvel auth' to login");
}

}  // namespace korvel::api
