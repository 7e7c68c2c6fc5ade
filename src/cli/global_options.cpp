/*
 * Defines the options every command accepts, as option entries whose handlers write into one
 * GlobalOptions. The four flags read everywhere come first. globalOptions copies them and appends
 * the value-taking options and --no-input, so the main help lists them in that order. Both lists
 * are built once, on first use, and shared after that.
 */
#include "cli/global_options.hpp"

namespace korvel::cli {
namespace {

// These are the words offered for --color with ValueCompletion::Words. The handler below stores
// any word it is given in colorWord.
constexpr std::string_view kColourWords[] = {"always", "auto", "never"};

// A global option sets its flag wherever it stands.
Option<GlobalOptions> globalFlag(OptionInfo info, bool GlobalOptions::*field) {
    // Captures the member pointer and ignores the value text, since a flag takes none.
    return {std::move(info), [field](GlobalOptions& options, const std::string&) -> std::expected<void, UsageError> {
                options.*field = true;
                return {};
            }};
}

}  // namespace

std::vector<OptionInfo> globalOptionInfo() {
    return infoOf(globalOptions());
}

OptionInfo jsonOption(std::string help) {
    return {"--json", "", "", std::move(help)};
}

OptionInfo yesOption(std::string help) {
    return {"--yes", "-y", "", std::move(help)};
}

const OptionList<GlobalOptions>& flagsReadEverywhere() {
    // A function-local static, built on the first call. Every later call returns the same list.
    static const OptionList<GlobalOptions> list{
        globalFlag(jsonOption("Output in JSON format (for scripting)"), &GlobalOptions::jsonOutput),
        globalFlag({"--quiet", "-q", "", "Minimal output"}, &GlobalOptions::quietOutput),
        globalFlag(yesOption("Skip confirmation prompts"), &GlobalOptions::assumeYes),
        globalFlag({"--verbose", "-v", "", "Show debug output"}, &GlobalOptions::verboseOutput),
    };
    return list;
}

const OptionList<GlobalOptions>& globalOptions() {
    static const OptionList<GlobalOptions> list = [] {
        // Copies the everywhere flags so they stay first. The table built by flagsReadEverywhere
        // is left as it is.
        OptionList<GlobalOptions> all = flagsReadEverywhere();
        all.push_back({{"--color", "", "when", "Colour output: always (default), auto or never", ValueCompletion::Words,
                        kColourWords},
                       [](GlobalOptions& options, const std::string& word) -> std::expected<void, UsageError> {
                           options.colorWord = word;
                           return {};
                       }});
        all.push_back(globalFlag({"--no-input", "", "", "Never prompt: fail where a confirmation is needed"},
                                 &GlobalOptions::noInput));
        all.push_back({{"--output", "-o", "format", "Output format: table (default), wide, json, yaml, tsv or name",
                        ValueCompletion::Words, outputFormatWords()},
                       [](GlobalOptions& options, const std::string& word) -> std::expected<void, UsageError> {
                           // The word is stored as typed. Only outputFormatWords supplies the
                           // completion list here.
                           options.outputWord = word;
                           return {};
                       }});
        all.push_back({{"--profile", "", "name", "Use this profile's address and login (see 'korvel profile')",
                        ValueCompletion::Profile},
                       [](GlobalOptions& options, const std::string& word) -> std::expected<void, UsageError> {
                           options.profileWord = word;
                           return {};
                       }});
        return all;
    }();
    return list;
}

}  // namespace korvel::cli
