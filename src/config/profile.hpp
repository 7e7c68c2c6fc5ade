// Profiles: several accounts side by side. Each named profile keeps its
// settings, its login and its caches in a directory of its own under
// ~/.korvel/profiles; the profile named "default" (or no name at all) is
// the files directly under ~/.korvel, so a login made before profiles
// existed keeps working without a step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.hpp"
#include "common/json_fields.hpp"

namespace korvel::config {

inline constexpr std::string_view kDefaultProfile = "default";

// A name becomes a directory name, so it may hold only letters, digits,
// '-' and '_' (no '.', no '/'): no path can be formed from it. At most 64.
Status validateProfileName(std::string_view name);

// The empty name and "default" are the same profile.
bool isDefaultProfile(std::string_view name);

// A named profile's settings, in profile.json in its directory. What is not
// set is left out of the file.
struct ProfileSettings {
    std::string apiURL;
    // An argument list, run without a shell; its output is the token.
    std::vector<std::string> tokenCommand;
    // Rupiah one command may be estimated to cost; 0 sets no limit.
    std::int64_t maxSpend = 0;
    // Every command that changes or spends is refused.
    bool readOnly = false;

    static constexpr auto fields() {
        return std::tuple{field("api_url", &ProfileSettings::apiURL, kOmitEmpty),
                          field("token_command", &ProfileSettings::tokenCommand, kOmitEmpty),
                          field("max_spend", &ProfileSettings::maxSpend, kOmitEmpty),
                          field("read_only", &ProfileSettings::readOnly, kOmitEmpty)};
    }
};

// Where a profile's files live: ~/.korvel for the default one,
// ~/.korvel/profiles/<name> for the others.
Result<std::string> profileDir(std::string_view profile);

// The profile a run uses, as a name ("" for the default): the one given
// with --profile (passed in; none when not given), else KORVEL_PROFILE,
// else the one `profile use` chose, else the default. A named profile must
// exist; a bad or missing name is an error, never a quiet fall back to
// another account.
Result<std::string> chosenProfile(std::optional<std::string_view> given);

// The name `profile use` stored, "" when none is.
Result<std::string> storedProfileChoice();
// Stores the choice; the default profile clears it.
Status storeProfileChoice(std::string_view profile);

bool profileExists(std::string_view profile);
// The named profiles, sorted.
Result<std::vector<std::string>> listProfiles();

// The default profile has no settings of its own: it reads an empty set.
Result<ProfileSettings> loadProfileSettings(std::string_view profile);
Status saveProfileSettings(std::string_view profile, const ProfileSettings& settings);

// Creates a named profile's directory (0700) with its settings; refuses a
// name that exists.
Status addProfile(std::string_view profile, const ProfileSettings& settings);
// Removes a named profile's directory with its login and caches, and the
// stored choice when it named this profile.
Status removeProfile(std::string_view profile);

}  // namespace korvel::config
