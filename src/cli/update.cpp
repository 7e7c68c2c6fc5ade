// `korvel update`: replaces this executable with the newest signed release.
#include "cli/update.hpp"

#include "update/install.hpp"

namespace korvel::cli {

Parsed<UpdateOptions> parseUpdate(const Args&) {
    return UpdateOptions{};
}

Status runUpdate(const UpdateOptions&, Console& console) {
    update::UpdateSettings settings;
    settings.webHost = console.build.webHost;
    settings.publicKey = console.build.updatePublicKey;
    settings.currentVersion = console.build.version;
    // The texts come with the manifest's version in them, so they are only
    // ever arguments, never formats.
    const update::UpdateHooks hooks{
        [&](const std::string& text) { console.printInfo("{}", text); },
        [&](const std::string& text) { console.printWarn("{}", text); },
        [&](const std::string& text) { console.printSuccess("{}", text); },
        nullptr,
    };
    return update::runUpdate(settings, hooks);
}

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
