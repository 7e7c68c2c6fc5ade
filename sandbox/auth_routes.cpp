// Device login and the account behind a token.
#include "body.hpp"
#include "envelope.hpp"
#include "ids.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

// Sent to the client as expires_in, and also the time after which polls answer expired_token.
constexpr int deviceCodeLifetimeSeconds = 900;
constexpr int pollIntervalSeconds = 5;
// Thirty days, that is 2,592,000 seconds.
constexpr int accessTokenLifetimeSeconds = 30 * 24 * 3600;

std::string newUserCode() {
    // No 0/O or 1/I: the user types this code.
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const std::string hex = randomHex(8);
    std::string code;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 4) code += '-';
        // The loop reads two hex digits per character, 16 in all. Since 256 is a multiple of the
        // 32 letters, each letter is equally likely; for example "ff" is 255 % 32 = 31, which is
        // '9'. The "- 1" leaves out the string's terminating null.
        code += alphabet[std::stoi(hex.substr(i * 2, 2), nullptr, 16) % (sizeof alphabet - 1)];
    }
    return code;
}

ApiResponse initLogin(Service& service, const ApiRequest&) {
    const std::string deviceCode = randomHex(20);
    DeviceLogin login{newUserCode(),
                      std::chrono::steady_clock::now() + std::chrono::seconds(deviceCodeLifetimeSeconds), {}};
    const Json data = {{"device_code", deviceCode},
                       {"user_code", login.userCode},
                       {"verification_url", "https://korvel.test/cli/verify"},
                       {"expires_in", deviceCodeLifetimeSeconds},
                       {"interval", pollIntervalSeconds}};
    // This comes after data is built, because moving login empties its userCode.
    service.deviceLogins[deviceCode] = std::move(login);
    return answerData(data);
}

// The user approves at once: the first poll after init is granted. Other
// outcomes (pending, denied, approval at the third poll) are scripted with
// faults on this path.
ApiResponse pollLogin(Service& service, const ApiRequest& request) {
    const auto code = request.query.find("device_code");
    if (code == request.query.end() || code->second.empty()) return failure(400, "device_code is required");
    const auto it = service.deviceLogins.find(code->second);
    // An unknown or expired device code is still HTTP 200, with success false and error
    // "expired_token" rather than a failure status.
    if (it == service.deviceLogins.end() || std::chrono::steady_clock::now() > it->second.expiresAt) {
        return {200, writeJSON(Json{{"success", false}, {"error", "expired_token"}})};
    }
    // The access token is issued once per device login, so repeated polls return the same one,
    // while each poll gets a fresh refresh token.
    if (it->second.accessToken.empty()) it->second.accessToken = service.tokens.issue();
    return answerData(Json{{"access_token", it->second.accessToken},
                           {"refresh_token", "ksr_" + randomHex(24)},
                           {"email", stringOr(service.state.account, "email")},
                           {"expires_in", accessTokenLifetimeSeconds}});
}

ApiResponse me(Service& service, const ApiRequest&) {
    const Json& account = service.state.account;
    Json data = Json::object();
    for (const char* key : {"id", "email", "role"}) {
        // Keys the account lacks are left out rather than sent as null.
        if (account.contains(key)) data[key] = account[key];
    }
    return answerData(data);
}

}  // namespace

void addAuthRoutes(Router& router) {
    // Both login steps are open to anyone; only /auth/me needs a bearer token.
    router.add("POST", "/cli/auth/init", Access::Open, initLogin);
    router.add("GET", "/cli/auth/poll", Access::Open, pollLogin);
    router.add("GET", "/auth/me", Access::Bearer, me);
}

}  // namespace korvel::sandbox
