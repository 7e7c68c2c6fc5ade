// `korvel profile add <name> [--api-url URL]`: a new, empty profile.
#include "cli/commands/profile/profile.hpp"
#include "config/config.hpp"

namespace korvel::cli {

// The --api-url value passes the same checks as `profile set api_url` before config::addProfile
// runs, so a bad address adds no profile.
Status addProfile(Console& console, const ProfileOptions& options) {
    config::ProfileSettings settings;
    // An empty apiURL means the option was not given, so the settings keep their default address.
    if (!options.apiURL.empty()) TRY(applyProfileSetting(settings, "api_url", options.apiURL));
    TRY(config::addProfile(options.name, settings));
    console.printSuccess("Added profile '{}'", options.name);
    console.printInfo("Log in with: korvel --profile {} auth", options.name);
    if (console.writesDocument()) {
        // api_url is read back through config::getAPIURL instead of copied from options.apiURL, so
        // the document has a value even when --api-url was not given.
        console.writeDocument(Document{{"name", options.name}, {"api_url", config::getAPIURL(options.name)}});
    }
    return {};
}

}  // namespace korvel::cli
