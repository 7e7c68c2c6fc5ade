// `korvel auth status`: whether a login is stored, and whom it logs in.
#include <nlohmann/json.hpp>

#include "api/api_error.hpp"
#include "api/auth.hpp"
#include "cli/commands/auth/auth.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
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
std::string tokenSource(const Result<config::AccessToken>& token, const std::string& profile) {
    const bool fromEnvironment = token ? token->source == config::TokenSource::Environment
                                       : config::environmentTokenSet();
    if (fromEnvironment) return "KORVEL_TOKEN environment variable";
    if (token ? token->source == config::TokenSource::Command : token.error().kind() == ErrorKind::Auth) {
        return "token_command of profile '" + profile + "'";
    }
    if (!token || token->value.empty()) return "none";
    if (profile.empty()) return "credentials file (~/.korvel/credentials)";
    return "credentials file of profile '" + profile + "'";
}

// A chosen profile is named beside the status, with the address asked and
// where the token came from; without one the status reads as it always has.
struct ProfileLines {
    std::string profile;  // empty: none chosen
    std::string apiURL;
    std::string tokenSource;

    void write(Console& console) const {
        if (profile.empty()) return;
        console.outf("  Profile: {}\n", profile);
        console.outf("  API URL: {}\n", terminalSafe(apiURL));
        console.outf("  Token:   {}\n", tokenSource);
    }

    nlohmann::json withData(nlohmann::json object) const {
        if (profile.empty()) return object;
        object["profile"] = profile;
        object["api_url"] = apiURL;
        object["token_source"] = tokenSource;
        return object;
    }
};

}  // namespace

// Reports the state of the login and exits cleanly whatever it is; only an
// answer that cannot be read counts as a failure of the command.
Status authStatus(Console& console) {
    // A refused KORVEL_TOKEN still counts as a token found: the client
    // below names what is wrong with it.
    const std::string profile = TRY(console.profileName());
    auto token = config::loadAccessToken(profile);
    const bool commandFailed = !token && token.error().kind() == ErrorKind::Auth;
    const bool found = token ? !token->value.empty() : config::environmentTokenSet() || commandFailed;
    const ProfileLines lines{profile, config::getAPIURL(profile), tokenSource(token, profile)};
    if (!answersWithData(console)) console.printDebug("Token source: {}", tokenSource(token, profile));
    const auto writeStatus = [&](nlohmann::json object) { writeStatusJSON(console, lines.withData(std::move(object))); };
    if (!found) {
        if (answersWithData(console)) {
            writeStatus({{"authenticated", false}});
        } else {
            console.printWarn("Not authenticated. Run 'korvel auth' to login.");
            lines.write(console);
        }
        return {};
    }

    auto client = clientFor(console, kAuthStatusNeeds);
    if (!client) {
        if (answersWithData(console)) {
            writeStatus({{"authenticated", false}, {"error", client.error().text()}});
        } else {
            console.printWarn("Credentials found but may be invalid: {}", client.error().text());
            lines.write(console);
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
            writeStatus({{"authenticated", false}, {"error", "Token expired or invalid"}});
        } else if (rejected) {
            console.printWarn("Token expired or invalid. Run 'korvel auth' to re-login.");
            lines.write(console);
        } else if (answersWithData(console)) {
            writeStatus({{"authenticated", false}, {"error", "could not reach the service: " + failure.text()}});
        } else {
            console.printWarn("Could not reach the service to check the login: {}", failure.text());
            lines.write(console);
        }
        return {};
    }

    if (answersWithData(console)) {
        writeStatus({{"authenticated", true}, {"email", me->email}, {"role", me->role}});
    } else {
        const Palette& c = console.palette();
        console.printSuccess("Authenticated as {}{}{} (role: {})", c.cyan, me->email, c.reset, me->role);
        lines.write(console);
    }
    return {};
}

}  // namespace korvel::cli
