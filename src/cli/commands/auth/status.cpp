// `korvel auth status`: whether a login is stored, and whom it logs in.
#include <nlohmann/json.hpp>

#include "api/api_error.hpp"
#include "api/auth.hpp"
#include "cli/commands/auth/auth.hpp"
#include "common/json_text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// Status objects are maps: their keys come out sorted, under --json and as
// a document alike.
void writeStatusJSON(Console& console, const nlohmann::json& object) {
    if (console.writesDocument()) {
        console.writeDocument(Document::parse(object.dump()));
        return;
    }
    console.writeOut(encodeJSON(object, true) + "\n");
}

// The status as data: under --json, or as a document under -o.
bool answersWithData(const Console& console) {
    return console.options.jsonOutput || console.writesDocument();
}

// For --verbose; a refused KORVEL_TOKEN is still where the token came from.
std::string_view tokenSource(const Result<config::AccessToken>& token) {
    const bool fromEnvironment = token ? token->source == config::TokenSource::Environment
                                       : config::environmentTokenSet();
    if (fromEnvironment) return "KORVEL_TOKEN environment variable";
    return token && !token->value.empty() ? "credentials file (~/.korvel/credentials)" : "none";
}

}  // namespace

// Reports the state of the login and exits cleanly whatever it is; only an
// answer that cannot be read counts as a failure of the command.
Status authStatus(Console& console) {
    // A refused KORVEL_TOKEN still counts as a token found: the client
    // below names what is wrong with it.
    auto token = config::loadAccessToken();
    const bool found = token ? !token->value.empty() : config::environmentTokenSet();
    if (!answersWithData(console)) console.printDebug("Token source: {}", tokenSource(token));
    if (!found) {
        if (answersWithData(console)) {
            writeStatusJSON(console, {{"authenticated", false}});
        } else {
            console.printWarn("Not authenticated. Run 'korvel auth' to login.");
        }
        return {};
    }

    auto client = clientFor(console, kAuthStatusNeeds);
    if (!client) {
        if (answersWithData(console)) {
            writeStatusJSON(console, {{"authenticated", false}, {"error", client.error().text()}});
        } else {
            console.printWarn("Credentials found but may be invalid: {}", client.error().text());
        }
        return {};
    }

    auto me = api::currentLogin(*client);
    if (!me && me.error().step == api::AuthCallFailure::Step::Decode) {
        return failWrap("failed to parse response", me.error().cause);
    }
    // Only a refusal of the token says that the login is bad; a service that
    // cannot be reached or answers otherwise says nothing about it.
    if (!me) {
        const Error& failure = me.error().cause;
        const auto* refusal = failure.detail<api::APIError>();
        const bool rejected = refusal != nullptr && (refusal->statusCode == 401 || refusal->statusCode == 403);
        if (rejected && answersWithData(console)) {
            writeStatusJSON(console, {{"authenticated", false}, {"error", "Token expired or invalid"}});
        } else if (rejected) {
            console.printWarn("Token expired or invalid. Run 'korvel auth' to re-login.");
        } else if (answersWithData(console)) {
            writeStatusJSON(console,
                            {{"authenticated", false}, {"error", "could not reach the service: " + failure.text()}});
        } else {
            console.printWarn("Could not reach the service to check the login: {}", failure.text());
        }
        return {};
    }

    if (answersWithData(console)) {
        writeStatusJSON(console, {{"authenticated", true}, {"email", me->email}, {"role", me->role}});
    } else {
        const Palette& c = console.palette();
        console.printSuccess("Authenticated as {}{}{} (role: {})", c.cyan, me->email, c.reset, me->role);
    }
    return {};
}

}  // namespace korvel::cli
