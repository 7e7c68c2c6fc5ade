// The profile family's routing and help page; each subcommand lives in a
// file of its own beside this one.
#include "cli/commands/profile/profile.hpp"

namespace korvel::cli {
namespace {

// Every word a subcommand needs, or its usage line.
std::expected<void, UsageError> needWords(std::span<const std::string> words, std::size_t count,
                                          std::string_view usage) {
    // Extra words are allowed: "use work extra" passes with count 1, because callers take their
    // words by position.
    if (words.size() >= count) return {};
    // The usage line is for the user; the short error text travels with it in the UsageError.
    return std::unexpected(UsageError{"Usage: korvel profile " + std::string(usage), Error("missing arguments")});
}

// add is the only subcommand with an option, so it alone goes through readOptions; the first word
// left after the scan is the name.
Parsed<ProfileOptions> parseAdd(std::span<const std::string> words) {
    // Built once, on the first call; its one entry takes its flag and description from
    // profileAddOptionInfo, so the help page and the parser cannot differ.
    static const OptionList<ProfileOptions> list{
        {profileAddOptionInfo().front(), [](ProfileOptions& options, const std::string& value) {
             options.apiURL = value;
             return std::expected<void, UsageError>{};
         }}};
    ProfileOptions options{.action = ProfileAction::Add};
    const OptionScan scan = readOptions(words, list, options);
    Parsed<ProfileOptions> parsed = options;
    // Help is checked before the name, so "profile add --help" shows help rather than the usage
    // error.
    if (scan.helpAsked) {
        parsed = helpWanted();
    } else if (auto enough = needWords(scan.words, 1, "add <name> [--api-url URL]"); !enough) {
        parsed = std::unexpected(enough.error());
    } else {
        parsed->name = scan.words.front();
    }
    // Unknown options are handed on in every case, whether the result is help, an error or an
    // order.
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

}  // namespace

std::vector<OptionInfo> profileAddOptionInfo() {
    return {{"--api-url", "", "url", "The service's address for this profile"}};
}

// Routes on the first word; with no words the result is ProfileOptions{}, whose action defaults to
// List.
Parsed<ProfileOptions> parseProfile(const Args& args) {
    if (args.empty()) return ProfileOptions{};
    const std::string& sub = args.front();
    const auto words = std::span(args).subspan(1);
    // Each subcommand but the listing changes something: a help flag asks
    // for the help.
    if (sub != "list" && sub != "ls" && anyHelpFlag(words)) return helpWanted();
    ProfileOptions options;
    if (sub == "list" || sub == "ls") return withStrayOptions<ProfileOptions>(options, words);
    if (sub == "add") return parseAdd(words);
    if (sub == "use") {
        // Too few words gives this subcommand's own usage line instead of an options object.
        TRY(needWords(words, 1, "use <name>"));
        options.action = ProfileAction::Use;
    } else if (sub == "set") {
        // "set work max_spend 500000" gives name work, key max_spend and value 500000. The value
        // is only checked later, by applyProfileSetting.
        TRY(needWords(words, 3, "set <name> <key> <value>"));
        options.action = ProfileAction::Set;
        options.key = words[1];
        options.value = words[2];
    } else if (sub == "unset") {
        TRY(needWords(words, 2, "unset <name> <key>"));
        options.action = ProfileAction::Unset;
        options.key = words[1];
    } else if (sub == "remove" || sub == "rm") {
        TRY(needWords(words, 1, "remove <name>"));
        options.action = ProfileAction::Remove;
    } else {
        // Any other first word, misspelled or unknown, is handed to refuseSubcommand.
        return refuseSubcommand("profile", sub);
    }
    // Every branch that gets here passed needWords with a count of at least 1, so front() has a
    // word to read.
    options.name = words.front();
    // A token command's words are the value: "--" in them is no option.
    return withStrayOptions<ProfileOptions>(options, words.first(std::min<std::size_t>(words.size(), 2)));
}

// List breaks out of the switch to the call after it, so listing is the result for List and for
// any action no case names.
Status runProfile(const ProfileOptions& options, Console& console) {
    switch (options.action) {
        case ProfileAction::Use: return useProfile(console, options.name);
        case ProfileAction::Add: return addProfile(console, options);
        case ProfileAction::Set:
        // Set and Unset share one function, which reads options.action to choose between applying
        // and clearing the key.
        case ProfileAction::Unset: return setProfileKey(console, options);
        case ProfileAction::Remove: return removeProfile(console, options.name);
        case ProfileAction::List: break;
    }
    return listProfiles(console);
}

// OPTIONS is built from profileAddOptionInfo, the same list parseAdd uses, laid out at column 20.
std::vector<HelpSection> profileHelp() {
    return {
        {"USAGE",
         "    korvel profile list                     List profiles (the current one marked)\n"
         "    korvel profile use <name>               Use this profile from now on\n"
         "    korvel profile add <name> [--api-url URL]\n"
         "                                            Add a profile\n"
         "    korvel profile set <name> <key> <value> Set a key of a profile\n"
         "    korvel profile unset <name> <key>       Clear a key of a profile\n"
         "    korvel profile remove <name>            Remove a profile and its login\n"},
        {"DESCRIPTION",
         "    A profile is one account: its own API address, its own login and\n"
         "    its own limits. --profile NAME or KORVEL_PROFILE chooses one for a\n"
         "    command; 'profile use' chooses the one used otherwise. The profile\n"
         "    named 'default' is the login in ~/.korvel/credentials.\n"},
        {"OPTIONS", optionLines(profileAddOptionInfo(), 20)},
        {"KEYS",
         "    api_url         The service's address (KORVEL_API_URL still wins)\n"
         "    token_command   A command whose output is the token, e.g. \"pass show korvel\"\n"
         "                    (split like shell words, run without a shell)\n"
         "    max_spend       Rupiah one command may be estimated to cost\n"
         "    read_only       true: refuse every command that changes or spends\n"},
        {"EXAMPLES",
         "    korvel profile add work --api-url https://api.example.com\n"
         "    korvel --profile work auth\n"
         "    korvel profile set work max_spend 500000\n"
         "    korvel profile use work\n"},
    };
}

}  // namespace korvel::cli
