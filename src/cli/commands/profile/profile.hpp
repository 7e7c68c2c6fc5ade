#pragma once

// The profile command family: several accounts side by side, each with its
// own address, login and limits.
#include <string>
#include <vector>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"
#include "config/profile.hpp"

namespace korvel::cli {

enum class ProfileAction { List, Use, Add, Set, Unset, Remove };

struct ProfileOptions {
    ProfileAction action = ProfileAction::List;
    std::string name;
    std::string key;     // for set and unset
    std::string value;   // for set
    std::string apiURL;  // add's --api-url
    ListView view;
};

// No word or "list": the profiles; "use", "add", "set", "unset" and
// "remove" with their words by position.
Parsed<ProfileOptions> parseProfile(const Args& args);
Status runProfile(const ProfileOptions& options, Console& console);
std::vector<HelpSection> profileHelp();
std::vector<OptionInfo> profileAddOptionInfo();

Status listProfiles(Console& console);
Status useProfile(Console& console, const std::string& name);
Status addProfile(Console& console, const ProfileOptions& options);
Status setProfileKey(Console& console, const ProfileOptions& options);
Status removeProfile(Console& console, const std::string& name);

// The keys `profile set` takes, each value checked as it is set; an
// unknown key or a bad value is a usage error naming it.
Status applyProfileSetting(config::ProfileSettings& settings, const std::string& key, const std::string& value);
// Back to the default of one key.
Status clearProfileSetting(config::ProfileSettings& settings, const std::string& key);

}  // namespace korvel::cli
