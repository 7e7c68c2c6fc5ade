// `korvel profile use <name>`: the profile every later command uses.
#include "cli/commands/profile/profile.hpp"

namespace korvel::cli {

// Only a validly named, existing profile becomes the choice; a validation error is returned as it
// came.
Status useProfile(Console& console, const std::string& name) {
    if (auto valid = config::validateProfileName(name); !valid) return std::unexpected(valid.error());
    if (!config::profileExists(name)) {
        console.printError("Profile '{}' does not exist", name);
        return failOfKind(ErrorKind::Usage, "profile '" + name + "' does not exist");
    }
    // The choice is stored only after both checks, so a failed use leaves the earlier choice in
    // place.
    TRY(config::storeProfileChoice(name));
    console.printSuccess("Using profile '{}'", name);
    if (console.writesDocument()) console.writeDocument({{"name", name}, {"current", true}});
    return {};
}

}  // namespace korvel::cli
