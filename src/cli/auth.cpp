#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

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
