#include "cli/update.hpp"

namespace korvel::cli {

std::vector<HelpSection> updateHelp() {
    return {
        {"USAGE",
         "    korvel update\n"},
        {"DESCRIPTION",
         "    Downloads and installs the latest version of Korvel CLI.\n"
         "    On Linux/macOS, may require sudo if installed in /usr/local/bin.\n"},
        {"EXAMPLES",
         "    korvel update              # Update to latest version\n"
         "    sudo korvel update         # Update with elevated permissions\n"},
        {"NOTE",
         "    Current binary will be replaced in-place.\n"
         "    Your credentials and config are preserved.\n"},
    };
}

}  // namespace korvel::cli
