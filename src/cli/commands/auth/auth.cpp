// The auth family's routing and help page; each subcommand lives in a file
// of its own beside this one.
#include "cli/commands/auth/auth.hpp"

#include "cli/options.hpp"

namespace korvel::cli {

// Only the first argument chooses the action. "--with-token" counts only as that first word, and
// the words after it go to withStrayOptions.
Parsed<AuthOptions> parseAuth(const Args& args) {
    // A bare `korvel auth` is the device login.
    if (args.empty()) return AuthOptions{AuthAction::Login};
    const std::string& subcommand = args.front();
    // The token never comes from the command line, where other users and
    // the shell's history would see it.
    if (subcommand == "--with-token") {
        return withStrayOptions<AuthOptions>(AuthOptions{AuthAction::LoginWithToken}, std::span(args).subspan(1));
    }
    const auto words = std::span(args).subspan(1);
    if (subcommand == "status") return withStrayOptions<AuthOptions>(AuthOptions{AuthAction::Status}, words);
    if (subcommand == "logout") {
        // A help flag anywhere after "logout" returns the help, so credentials are never removed
        // by mistake. Status makes no such check, since it changes nothing.
        if (anyHelpFlag(words)) return helpWanted();
        return withStrayOptions<AuthOptions>(AuthOptions{AuthAction::Logout}, words);
    }
    // Any other first word, such as "statsu", is refused as an unknown subcommand of "auth".
    return refuseSubcommand("auth", subcommand);
}

// Login breaks out of the switch rather than returning inside it, so every enumerator is still
// listed.
Status runAuth(const AuthOptions& options, Console& console) {
    switch (options.action) {
        case AuthAction::Status: return authStatus(console);
        case AuthAction::Logout: return authLogout(console);
        case AuthAction::LoginWithToken: return loginWithToken(console);
        case AuthAction::Login: break;
    }
    // The login waits on the real clock here; only tests pass another one to doAuth.
    return doAuth(console, systemLoginClock());
}

// The sections are built anew on each call. The usage lines name the four forms that parseAuth
// accepts.
std::vector<HelpSection> authHelp() {
    return {
        {"USAGE",
         "    korvel auth              Start authentication flow\n"
         "    korvel auth --with-token Store a token read from standard input\n"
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
