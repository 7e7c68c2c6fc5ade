// `korvel profile set|unset <name> <key> ...`: one key of a profile.
#include <charconv>

#include "cli/commands/profile/profile.hpp"
#include "common/shell_words.hpp"
#include "config/config.hpp"
#include "net/url.hpp"

namespace korvel::cli {
namespace {

// This text only feeds unknownKey's message. The same four keys are matched in applyProfileSetting
// and clearProfileSetting, so a new key needs all three.
constexpr std::string_view kKeys = "api_url, token_command, max_spend, read_only";

// Every bad value is a Usage error that names the key, e.g. "invalid max_spend: use a whole number
// of rupiah above 0".
std::unexpected<Error> badValue(const std::string& key, std::string_view why) {
    return failOfKind(ErrorKind::Usage, "invalid " + key + ": " + std::string(why));
}

std::unexpected<Error> unknownKey(const std::string& key) {
    return failOfKind(ErrorKind::Usage, "unknown key '" + key + "' (keys: " + std::string(kKeys) + ")");
}

// Four spellings each way, matched case-sensitively: "True" or "Y" is rejected.
Result<bool> yesOrNo(const std::string& key, const std::string& value) {
    if (value == "true" || value == "yes" || value == "on" || value == "1") return true;
    if (value == "false" || value == "no" || value == "off" || value == "0") return false;
    return badValue(key, "use true or false");
}

}  // namespace

// Each branch checks its value before writing the field, so a rejected value leaves settings as
// they were.
Status applyProfileSetting(config::ProfileSettings& settings, const std::string& key, const std::string& value) {
    if (key == "api_url") {
        // Only an address korvel can send requests to is kept, so a typo
        // fails here rather than on the next command.
        const auto url = net::parseURL(value);
        if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
            return badValue(key, "use an http:// or https:// address");
        }
        // A URL that parses can still fail checkBaseURL; that call's own reason becomes the
        // message.
        if (auto base = net::checkBaseURL(value); !base) return badValue(key, base.error().text());
        settings.apiURL = value;
        return {};
    }
    if (key == "token_command") {
        // The words are split and stored now, so a quoting mistake fails at set time and not when
        // the token is needed.
        auto words = splitShellWords(value);
        if (!words) return badValue(key, words.error().text());
        settings.tokenCommand = std::move(*words);
        return {};
    }
    if (key == "max_spend") {
        std::int64_t amount = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
        // The end check refuses trailing text such as "500k". An out-of-range number sets error.
        // "-5" parses but fails amount <= 0, and "+5" fails because from_chars takes no plus sign.
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || amount <= 0) {
            return badValue(key, "use a whole number of rupiah above 0");
        }
        settings.maxSpend = amount;
        return {};
    }
    if (key == "read_only") {
        settings.readOnly = TRY(yesOrNo(key, value));
        return {};
    }
    return unknownKey(key);
}

// Each key goes back to what a default-constructed ProfileSettings holds, so the defaults are
// defined in one place.
Status clearProfileSetting(config::ProfileSettings& settings, const std::string& key) {
    const config::ProfileSettings none;
    if (key == "api_url") {
        settings.apiURL = none.apiURL;
    } else if (key == "token_command") {
        settings.tokenCommand = none.tokenCommand;
    } else if (key == "max_spend") {
        settings.maxSpend = none.maxSpend;
    } else if (key == "read_only") {
        settings.readOnly = none.readOnly;
    } else {
        return unknownKey(key);
    }
    return {};
}

// Loads all stored settings, changes one key and saves all of them back, so other keys keep their
// values; a bad key or value stops before the save.
Status setProfileKey(Console& console, const ProfileOptions& options) {
    TRY(config::validateProfileName(options.name));
    config::ProfileSettings settings = TRY(config::loadProfileSettings(options.name));
    if (options.action == ProfileAction::Set) {
        TRY(applyProfileSetting(settings, options.key, options.value));
    } else {
        TRY(clearProfileSetting(settings, options.key));
    }
    TRY(config::saveProfileSettings(options.name, settings));
    if (options.action == ProfileAction::Set) {
        console.printSuccess("Set {} of profile '{}'", options.key, options.name);
    } else {
        console.printSuccess("Cleared {} of profile '{}'", options.key, options.name);
    }
    if (console.writesDocument()) {
        // The document is the whole settings after the change, with the profile name added.
        Document document = toJSON(settings);
        document["name"] = options.name;
        console.writeDocument(document);
    }
    return {};
}

}  // namespace korvel::cli
