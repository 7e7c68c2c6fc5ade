// `korvel profile remove <name>`: a profile, its login and its caches.
#include "cli/commands/profile/profile.hpp"

namespace korvel::cli {

// Nothing is removed before the user agrees: the login goes with it.
Status removeProfile(Console& console, const std::string& name) {
    TRY(config::validateProfileName(name));
    if (config::isDefaultProfile(name)) {
        return failOfKind(ErrorKind::Usage, "the default profile cannot be removed; 'korvel auth logout' forgets its login");
    }
    if (!config::profileExists(name)) {
        console.printError("Profile '{}' does not exist", name);
        return failOfKind(ErrorKind::Usage, "profile '" + name + "' does not exist");
    }
    if (!TRY(console.confirm("Remove profile '" + name + "' and its login?"))) return {};
    TRY(config::removeProfile(name));
    console.printSuccess("Removed profile '{}'", name);
    if (console.writesDocument()) console.writeDocument({{"name", name}, {"removed", true}});
    return {};
}

}  // namespace korvel::cli
