// `korvel auth --with-token`: a login for machines without a browser.
#include "api/api_error.hpp"
#include "api/auth.hpp"
#include "api/client.hpp"
#include "cli/commands/auth/auth.hpp"
#include "common/text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// Far above any token the service issues, and small enough to hold.
constexpr std::size_t kLongestToken = std::size_t{16} * 1024;

}  // namespace

// Nothing is stored until the service has accepted the token: a typo must
// not replace a working login.
Status loginWithToken(Console& console) {
    const std::string profile = TRY(console.profileName());
    std::string token = TRY(console.readSecret("Token: ", kLongestToken));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!token.empty() && blank(token.back())) token.pop_back();
    while (!token.empty() && blank(token.front())) token.erase(token.begin());
    if (token.empty()) return failOfKind(ErrorKind::Usage, "no token on standard input");
    if (auto valid = config::validateToken(token); !valid) {
        return std::unexpected(Error::wrap("token refused", valid.error()).withKind(ErrorKind::Usage));
    }

    api::Client client = TRY(clientFor(console, kAuthLoginNeeds));
    client.token = token;
    auto me = api::currentLogin(client);
    if (!me) {
        const Error& failure = me.error().cause;
        const auto* refusal = failure.detail<api::APIError>();
        if (refusal != nullptr && (refusal->statusCode == 401 || refusal->statusCode == 403)) {
            console.printError("The service refused this token; nothing was stored");
            return std::unexpected(failShown("token refused").error().withKind(ErrorKind::Auth));
        }
        return failWrap("could not check the token; nothing was stored", failure);
    }
    const config::Credentials credentials{token, "", me->email, 0};
    if (auto saved = config::saveCredentials(credentials, profile); !saved) {
        return failWrap("failed to save credentials", saved.error());
    }
    const Palette& c = console.palette();
    console.printSuccess("Successfully authenticated as {}{}{}", c.cyan, terminalSafe(me->email), c.reset);
    if (console.writesDocument()) console.writeDocument({{"authenticated", true}, {"email", me->email}});
    return {};
}

}  // namespace korvel::cli
