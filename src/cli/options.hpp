#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"

// Options as data: each command declares its options once, in a list that
// its parse reads the arguments by, its help page draws its OPTIONS lines
// from, and completion and the manual page read.
namespace korvel::cli {

// What completion offers for an option's value or an argument: nothing, a
// VPS name, a domain, a profile name, or the fixed words the option lists.
enum class ValueCompletion { None, VPSName, Domain, Profile, Words };

struct OptionInfo {
    std::string_view longName;   // "--cpu"
    std::string_view shortName;  // "-c"; empty when there is none
    std::string_view valueName;  // "count"; empty for an option that takes no value
    std::string help;            // the text of its help line, after the synopsis
    ValueCompletion completes = ValueCompletion::None;
    // The values offered under Words; they must outlive the program's run.
    std::span<const std::string_view> words = {};

    bool takesValue() const { return !valueName.empty(); }
    bool matches(std::string_view word) const;
    // "--cpu, -c <count>", as the help line begins.
    std::string synopsis() const;
};

// One option with what an occurrence of it does to a command's options: it
// is given the value (empty for an option without one) and may refuse it.
template <typename Options>
struct Option {
    OptionInfo info;
    std::function<std::expected<void, UsageError>(Options&, const std::string& value)> apply;
};

template <typename Options>
using OptionList = std::vector<Option<Options>>;

template <typename Options>
std::vector<OptionInfo> infoOf(const OptionList<Options>& list) {
    std::vector<OptionInfo> info;
    info.reserve(list.size());
    for (const auto& option : list) info.push_back(option.info);
    return info;
}

// The OPTIONS lines of a help page: four blanks, the synopsis padded with
// blanks to `column` characters (at least one blank), the help text.
std::string optionLines(std::span<const OptionInfo> options, std::size_t column);

// "--name=value" as the option and its value, split at the first "=";
// only a long option ("--" and a name) is written that way. Anything else
// gives nullopt.
struct JoinedValue {
    std::string_view option;  // "--name"
    std::string_view value;   // may be empty
};
std::optional<JoinedValue> splitJoinedValue(std::string_view arg);

// Whether a word the reader matched to no option was meant as one: it
// starts with "-", is not a lone "-" or the "--" mark, not a negative
// number and not a help flag.
bool looksLikeOption(std::string_view word);

// The candidate the user most likely meant by `typed`: one a prefix of
// which it is, or one within two edits (letter case aside), and the nearest
// of those; the first of equals in the candidates' order. Empty when none
// is close; a word too short to judge gets no suggestion.
std::string_view closestWord(std::string_view typed, std::span<const std::string_view> candidates);

// Unknown options by the long names of a list.
UnknownOption unknownOption(std::string word, std::span<const OptionInfo> options);

// The words of a command that reads no options of its own, each that looks
// like one noted for a warning; the command still takes every word where
// it stands, as it always has.
std::vector<UnknownOption> strayOptions(std::span<const std::string> words);

template <typename Options>
Parsed<Options> withStrayOptions(Parsed<Options> parsed, std::span<const std::string> words) {
    parsed.unknownOptions = strayOptions(words);
    return parsed;
}

// What a walk over the arguments found besides the options it applied.
struct OptionScan {
    std::vector<std::string> words;  // the arguments that are no option, in order
    // The words among them that look like options; the reader only notes
    // them, and the command layer warns about them.
    std::vector<UnknownOption> unknownOptions;
    bool helpAsked = false;          // a help flag stood where an option could
    // The first value an option refused; later options are still read, and
    // the last occurrence of an option wins.
    std::optional<UsageError> firstBad;
};

// What a help flag standing where an option could does to the walk. A
// command whose help is only ever answered by the router (price) takes it
// as one more word.
enum class HelpFlags { EndTheWalk, AreWords };

// One option found by the walk: its index in the list and its value (empty
// for an option that takes none).
struct OptionUse {
    std::size_t option;
    std::string value;
};

// The lenient reading every command shares: an option matches whole, long
// or short; its value is the next argument whatever it looks like, or
// follows a long option's "=" in the same argument; an option left without
// one at the end is ignored; a help flag ends the walk; anything else is a
// word, and noted as an unknown option when it looks like one (so is
// "--flag=x" for an option that takes no value). The uses come in the
// order typed, so the last occurrence of an option wins when applied.
//
// The walk knows only the options' descriptions, so it is compiled once
// rather than per command.
OptionScan walkOptions(std::span<const std::string> args, std::span<const OptionInfo> options, HelpFlags helpFlags,
                       std::vector<OptionUse>& uses);

// A parse's answer from what the walk found: the options, or the first
// value an option refused; the unknown options noted either way.
template <typename Options>
Parsed<Options> parsedFrom(const OptionScan& scan, Options options) {
    Parsed<Options> parsed = std::move(options);
    if (scan.firstBad) parsed = std::unexpected(*scan.firstBad);
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

// The walk, with each use applied to the command's options in turn.
template <typename Options>
OptionScan readOptions(std::span<const std::string> args, const OptionList<Options>& list, Options& options,
                       HelpFlags helpFlags = HelpFlags::EndTheWalk) {
    std::vector<OptionUse> uses;
    OptionScan scan = walkOptions(args, infoOf(list), helpFlags, uses);
    for (const OptionUse& use : uses) {
        auto applied = list[use.option].apply(options, use.value);
        if (!applied && !scan.firstBad) scan.firstBad = std::move(applied.error());
    }
    return scan;
}

}  // namespace korvel::cli
