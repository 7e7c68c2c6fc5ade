/*
 * Builds a command's client in a fixed order: it refuses a changing command under a read-only
 * profile, then applies the login need, then attaches the --verbose trace if asked.
 */
#include "cli/client_needs.hpp"

#include "config/profile.hpp"

namespace korvel::cli {

Result<api::Client> clientFor(Console& console, ClientNeeds needs) {
    const std::string profile = TRY(console.profileName());
    // The profile's settings are read only for a command that changes. If reading them fails, the
    // command fails.
    if (needs.changes && TRY(config::loadProfileSettings(profile)).readOnly) {
        return failOfKind(ErrorKind::Refused, "profile '" + profile +
                                                  "' is read-only: it refuses every command that changes or spends");
    }
    api::Client client = TRY(needs.login ? api::newAuthenticatedClient(profile) : api::newClient(profile));
    if (needs.trace) {
        client.verbose = console.options.verboseOutput;
        client.traceSink = console.traceSink();
    }
    return client;
}

}  // namespace korvel::cli
