/*
 * Manages named profiles. Each lives in a directory ~/.korvel/profiles/<name> holding
 * profile.json, while the default profile is ~/.korvel itself and has no settings.
 * validateProfileName bounds every name before it becomes part of a path, and profileExists
 * accepts only a real directory as a profile. chosenProfile resolves which profile a run uses from
 * the flag, KORVEL_PROFILE and the current-profile file, which storeProfileChoice writes and
 * storedProfileChoice reads. File access goes through readPrivateFile and writePrivateFile.
 */
#include "config/profile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/json_decode.hpp"
#include "common/json_text.hpp"
#include "config/config.hpp"

namespace korvel::config {
namespace {

constexpr std::size_t kLongestProfileName = 64;
constexpr const char* kProfilesDirName = "profiles";
constexpr const char* kSettingsFileName = "profile.json";
// In the default profile's directory: the name `profile use` chose.
constexpr const char* kChoiceFileName = "current-profile";

bool isDirectory(const std::string& path) {
    struct stat st {};
    // A link in place of a profile is not followed: it could point anywhere.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error profileMissing(std::string_view profile) {
    return Error("profile '" + std::string(profile) + "' does not exist; create it with 'korvel profile add " +
                 std::string(profile) + "'");
}

}  // namespace

Status validateProfileName(std::string_view name) {
    const bool fits = !name.empty() && name.size() <= kLongestProfileName &&
                      std::all_of(name.begin(), name.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_';
                      });
    if (fits) return {};
    return failOfKind(ErrorKind::Usage, "invalid profile name: use 1 to 64 letters, digits, '-' or '_'");
}

bool isDefaultProfile(std::string_view name) {
    // The empty name and kDefaultProfile both mean the default profile.
    return name.empty() || name == kDefaultProfile;
}

Result<std::string> profileDir(std::string_view profile) {
    std::string dir = TRY(getConfigDir());
    if (isDefaultProfile(profile)) return dir;
    TRY(validateProfileName(profile));
    // "work" gives "/home/u/.korvel/profiles/work".
    return dir + "/" + kProfilesDirName + "/" + std::string(profile);
}

bool profileExists(std::string_view profile) {
    if (isDefaultProfile(profile)) return true;
    auto dir = profileDir(profile);
    // An invalid name or a missing home gives false, as does a link or a plain file at that path.
    return dir && isDirectory(*dir);
}

Result<std::string> storedProfileChoice() {
    const std::string path = TRY(profileDir(kDefaultProfile)) + "/" + kChoiceFileName;
    struct stat st {};
    // No choice stored, or no directory to store one in (~/.korvel a file).
    if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::string();
    std::string name = TRY(readPrivateFile(kChoiceFileName));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (auto valid = validateProfileName(name); !valid) return failWrap(path, valid.error());
    // A file naming the default profile counts as no choice.
    return isDefaultProfile(name) ? std::string() : name;
}

Status storeProfileChoice(std::string_view profile) {
    if (isDefaultProfile(profile)) {
        const std::string path = TRY(profileDir(kDefaultProfile)) + "/" + kChoiceFileName;
        // Choosing the default removes the file instead of writing a name, so "no choice" and
        // "default" are stored the same way.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return fail("remove " + path + ": " + systemErrorText(errno));
        }
        return {};
    }
    TRY(validateProfileName(profile));
    // Written, with a newline, in the default profile's directory whichever profile is chosen.
    return writePrivateFile(kChoiceFileName, std::string(profile) + "\n");
}

Result<std::string> chosenProfile(std::optional<std::string_view> given) {
    // `--profile "$P"` with P unset is a mistake, not a wish for whichever
    // profile is current.
    if (given) TRY(validateProfileName(*given));
    std::string name(given.value_or(""));
    if (!given) {
        if (const char* env = std::getenv("KORVEL_PROFILE"); env != nullptr && *env != '\0') {
            name = env;
            if (auto valid = validateProfileName(name); !valid) return failWrap("KORVEL_PROFILE", valid.error());
        } else if (getConfigDir()) {
            name = TRY(storedProfileChoice());
        }
        // Without a home directory there is no stored choice: the default
        // profile then fails in its own words.
    }
    // The empty string stands for the default profile in every return.
    if (isDefaultProfile(name)) return std::string();
    TRY(validateProfileName(name));
    // A name from the environment or the stored choice whose directory is gone is a Usage error,
    // not a quiet fall back to the default.
    if (!profileExists(name)) return std::unexpected(profileMissing(name).withKind(ErrorKind::Usage));
    return name;
}

Result<std::vector<std::string>> listProfiles() {
    const std::string dir = TRY(profileDir(kDefaultProfile)) + "/" + kProfilesDirName;
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator entries(dir, ec);
    if (ec) {
        // No profiles directory yet means no profiles, not an error.
        if (ec == std::errc::no_such_file_or_directory) return names;
        return fail("read " + dir + ": " + ec.message());
    }
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // Whatever else lies there is not a profile: a temporary file, a
        // name no profile could have, a link.
        if (!validateProfileName(name) || isDefaultProfile(name) || !isDirectory(entry.path().string())) continue;
        names.push_back(std::move(name));
    }
    // Sorted by byte value, so upper-case names come before lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
}

Result<ProfileSettings> loadProfileSettings(std::string_view profile) {
    // The default profile has no settings file and gets every field empty.
    if (isDefaultProfile(profile)) return ProfileSettings{};
    if (!profileExists(profile)) return std::unexpected(profileMissing(profile));
    const std::string path = TRY(profileDir(profile)) + "/" + kSettingsFileName;
    struct stat st {};
    // A profile directory without profile.json has empty settings; any other lstat failure goes on
    // to the read, which reports it.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return ProfileSettings{};
    return decodeRecord<ProfileSettings>(TRY(readPrivateFile(kSettingsFileName, profile)), "ProfileSettings");
}

Status saveProfileSettings(std::string_view profile, const ProfileSettings& settings) {
    if (isDefaultProfile(profile)) {
        return failOfKind(ErrorKind::Usage, "the default profile has no settings: add a named profile");
    }
    if (!profileExists(profile)) return std::unexpected(profileMissing(profile).withKind(ErrorKind::Usage));
    return writePrivateFile(kSettingsFileName, encodeJSON(toJSON(settings), true), profile);
}

Status addProfile(std::string_view profile, const ProfileSettings& settings) {
    if (isDefaultProfile(profile)) return failOfKind(ErrorKind::Usage, "the default profile always exists");
    TRY(validateProfileName(profile));
    // An existing directory of that name is refused, so adding never overwrites a profile's
    // settings.
    if (profileExists(profile)) {
        return failOfKind(ErrorKind::Usage, "profile '" + std::string(profile) + "' already exists");
    }
    // Writing the settings makes the directory, owner only.
    return writePrivateFile(kSettingsFileName, encodeJSON(toJSON(settings), true), profile);
}

Status removeProfile(std::string_view profile) {
    if (isDefaultProfile(profile)) return failOfKind(ErrorKind::Usage, "the default profile cannot be removed");
    if (!profileExists(profile)) return std::unexpected(profileMissing(profile).withKind(ErrorKind::Usage));
    const std::string dir = TRY(profileDir(profile));
    std::error_code ec;
    // Removes the directory and all it holds; with an error_code a failure is returned here
    // instead of thrown.
    std::filesystem::remove_all(dir, ec);
    if (ec) return fail("remove " + dir + ": " + ec.message());
    // A stored choice of the removed profile is cleared, so later runs use the default instead of
    // failing on a missing profile.
    if (TRY(storedProfileChoice()) == profile) TRY(storeProfileChoice(kDefaultProfile));
    return {};
}

}  // namespace korvel::config
