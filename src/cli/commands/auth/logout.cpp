// `korvel auth logout`: forgets the stored login.
#include "cli/commands/auth/auth.hpp"
#include "config/config.hpp"

namespace korvel::cli {

// Forgets the token locally; the service is not told. A token in the
// environment is not the program's to remove, so the user hears that it
// still logs every command in.
Status authLogout(Console& console) {
    const std::string profile = TRY(console.profileName());
    if (auto removed = config::deleteCredentials(profile); !removed) {
        return failWrap("failed to remove credentials", removed.error());
    }
    console.printSuccess("Logged out successfully");
    if (config::environmentTokenSet()) {
        console.printWarn("KORVEL_TOKEN is still set and stays in force: unset it to stop using that token");
    }
    return {};
}

}  // namespace korvel::cli
