// The auth command family: routing, login status and logout. The login
// itself lives in auth_login.cpp.
#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/auth.hpp"
#include "common/json_text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// Status objects are maps: their keys come out sorted.
void writeStatusJSON(Console& console, const nlohmann::json& object) {
    console.writeOut(encodeJSON(object, true) + "\n");
}

// For --verbose; a refused KORVEL_TOKEN is still where the token came from.
std::string_view tokenSource(const Result<config::AccessToken>& token) {
    const bool fromEnvironment = token ? token->source == config::TokenSource::Environment
                                       : config::environmentTokenSet();
    if (fromEnvironment) return "KORVEL_TOKEN environment variable";
    return token && !token->value.empty() ? "credentials file (~/.korvel/credentials)" : "none";
}

}  // namespace

Parsed<AuthOptions> parseAuth(const Args& args) {
    if (args.empty()) return AuthOptions{AuthAction::Login};
    const std::string& subcommand = args.front();
    if (subcommand == "status") return AuthOptions{AuthAction::Status};
    if (subcommand == "logout") {
        if (anyHelpFlag(std::span(args).subspan(1))) return helpWanted();
        return AuthOptions{AuthAction::Logout};
    }
    return std::unexpected(
        UsageError{"Unknown auth subcommand: " + subcommand, Error("unknown subcommand: " + subcommand)});
}

Status runAuth(const AuthOptions& options, Console& console) {
    switch (options.action) {
        case AuthAction::Status: return authStatus(console);
        case AuthAction::Logout: return authLogout(console);
        case AuthAction::Login: break;
    }
    return doAuth(console, systemLoginClock());
}

// Reports the state of the login and exits cleanly whatever it is; only an
// answer that cannot be read counts as a failure of the command.
Status authStatus(Console& console) {
    // A refused KORVEL_TOKEN still counts as a token found: the client
    // below names what is wrong with it.
    auto token = config::loadAccessToken();
    const bool found = token ? !token->value.empty() : config::environmentTokenSet();
    if (!console.options.jsonOutput) console.printDebug("Token source: {}", tokenSource(token));
    if (!found) {
        if (console.options.jsonOutput) {
            writeStatusJSON(console, {{"authenticated", false}});
        } else {
            console.printWarn("Not authenticated. Run 'korvel auth' to login.");
        }
        return {};
    }

    auto client = api::newAuthenticatedClient();
    if (!client) {
        if (console.options.jsonOutput) {
            writeStatusJSON(console, {{"authenticated", false}, {"error", client.error().text()}});
        } else {
            console.printWarn("Credentials found but may be invalid: {}", client.error().text());
        }
        return {};
    }

    // Only a refusal of the token says that the login is bad; a service that
    // cannot be reached or answers otherwise says nothing about it.
    auto answer = client->get("/auth/me");
    if (!answer) {
        const auto* refusal = answer.error().detail<api::APIError>();
        const bool rejected = refusal != nullptr && (refusal->statusCode == 401 || refusal->statusCode == 403);
        if (rejected && console.options.jsonOutput) {
            writeStatusJSON(console, {{"authenticated", false}, {"error", "Token expired or invalid"}});
        } else if (rejected) {
            console.printWarn("Token expired or invalid. Run 'korvel auth' to re-login.");
        } else if (console.options.jsonOutput) {
            writeStatusJSON(console, {{"authenticated", false},
                                      {"error", "could not reach the service: " + answer.error().text()}});
        } else {
            console.printWarn("Could not reach the service to check the login: {}", answer.error().text());
        }
        return {};
    }

    auto me = api::decode<api::MeResponse>(*answer);
    if (!me) return failWrap("failed to parse response", me.error());
    if (console.options.jsonOutput) {
        writeStatusJSON(console, {{"authenticated", true}, {"email", me->data.email}, {"role", me->data.role}});
    } else {
        const Palette& c = console.palette();
        console.printSuccess("Authenticated as {}{}{} (role: {})", c.cyan, me->data.email, c.reset, me->data.role);
    }
    return {};
}

// Forgets the token locally; the service is not told. A token in the
// environment is not the program's to remove, so the user hears that it
// still logs every command in.
Status authLogout(Console& console) {
    if (auto removed = config::deleteCredentials(); !removed) {
        return failWrap("failed to remove credentials", removed.error());
    }
    console.printSuccess("Logged out successfully");
    if (config::environmentTokenSet()) {
        console.printWarn("KORVEL_TOKEN is still set and stays in force: unset it to stop using that token");
    }
    return {};
}

std::vector<HelpSection> authHelp() {
    return {
        {"USAGE",
         "    korvel auth              Start authentication flow\n"
         "    korvel auth status       Check current auth status\n"
         "    korvel auth logout       Clear stored credentials\n"},
        {"DESCRIPTION",
         "    Authenticates the CLI with your Korvel account using Device\n"
         "    Authorization Grant flow. You'll be given a URL and code to\n"
         "    enter in your browser.\n"
         "\n"
         "    Credentials are stored in ~/.korvel/credentials\n"},
        {"EXAMPLES",
         "    korvel auth              # Start authentication\n"
         "    korvel auth status       # Check if logged in\n"
         "    korvel auth logout       # Log out\n"},
    };
}

}  // namespace korvel::cli
