// The auth command family: routing, login status and logout. The login
// itself lives in auth_login.cpp.
#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/auth.hpp"
#include "cli/commands.hpp"
#include "cli/output.hpp"
#include "common/json_text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// Status objects are maps: their keys come out sorted.
void writeStatusJSON(const nlohmann::json& object) {
    writeOut(encodeJSON(object, true) + "\n");
}

}  // namespace

Status cmdAuth(const Args& args) {
    if (args.empty()) return doAuth();
    const std::string& subcommand = args.front();
    if (subcommand == "-h" || subcommand == "--help") {
        printAuthHelp();
        return {};
    }
    if (subcommand == "status") return authStatus();
    if (subcommand == "logout") return authLogout();
    printError("Unknown auth subcommand: {}", subcommand);
    return fail("unknown subcommand: " + subcommand);
}

// Reports the state of the login and exits cleanly whatever it is; only an
// answer that cannot be read counts as a failure of the command.
Status authStatus() {
    auto credentials = config::loadCredentials();
    if (!credentials || credentials->accessToken.empty()) {
        if (jsonOutput) {
            writeStatusJSON({{"authenticated", false}});
        } else {
            printWarn("Not authenticated. Run 'korvel auth' to login.");
        }
        return {};
    }

    auto client = api::newAuthenticatedClient();
    if (!client) {
        if (jsonOutput) {
            writeStatusJSON({{"authenticated", false}, {"error", client.error().text()}});
        } else {
            printWarn("Credentials found but may be invalid: {}", client.error().text());
        }
        return {};
    }

    // An unreachable service and a rejected token look the same from here.
    auto answer = client->get("/auth/me");
    if (!answer) {
        if (jsonOutput) {
            writeStatusJSON({{"authenticated", false}, {"error", "Token expired or invalid"}});
        } else {
            printWarn("Token expired or invalid. Run 'korvel auth' to re-login.");
        }
        return {};
    }

    auto me = api::decode<api::MeResponse>(*answer);
    if (!me) return failWrap("failed to parse response", me.error());
    if (jsonOutput) {
        writeStatusJSON({{"authenticated", true}, {"email", me->data.email}, {"role", me->data.role}});
    } else {
        printSuccess("Authenticated as {}{}{} (role: {})", color::cyan, me->data.email, color::reset, me->data.role);
    }
    return {};
}

// Forgets the token locally; the service is not told.
Status authLogout() {
    if (auto removed = config::deleteCredentials(); !removed) {
        return failWrap("failed to remove credentials", removed.error());
    }
    printSuccess("Logged out successfully");
    return {};
}

void printAuthHelp() {
    outf(R"({}korvel auth{} - Authenticate with Korvel

{}USAGE:{}
    korvel auth              Start authentication flow
    korvel auth status       Check current auth status
    korvel auth logout       Clear stored credentials

{}DESCRIPTION:{}
    Authenticates the CLI with your Korvel account using Device
    Authorization Grant flow. You'll be given a URL and code to
    enter in your browser.

    Credentials are stored in ~/.korvel/credentials

{}EXAMPLES:{}
    korvel auth              # Start authentication
    korvel auth status       # Check if logged in
    korvel auth logout       # Log out
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset);
}

}  // namespace korvel::cli
