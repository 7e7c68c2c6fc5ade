#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

void printUpdateHelp() {
    outf(R"({}korvel update{} - Update CLI to latest version

{}USAGE:{}
    korvel update

{}DESCRIPTION:{}
    Downloads and installs the latest version of Korvel CLI.
    On Linux/macOS, may require sudo if installed in /usr/local/bin.

{}EXAMPLES:{}
    korvel update              # Update to latest version
    sudo korvel update         # Update with elevated permissions

{}NOTE:{}
    Current binary will be replaced in-place.
    Your credentials and config are preserved.
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli
