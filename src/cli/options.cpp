/*
 * Reads a command's words against its option list and suggests the closest name for a mistyped
 * option. walkOptions records each recognised option by its index and value. Unrecognised words
 * pass through as plain words, and those that look like options also get an UnknownOption with a
 * suggestion. The suggestion comes from closestWord, which takes a prefix or a case-insensitive
 * edit distance of at most two. OptionInfo renders each entry for help pages via synopsis and
 * optionLines.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <cctype>

namespace korvel::cli {
namespace {

char lowered(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Edits (insert, delete, replace) from one word to the other, letter case
// aside.
std::size_t editDistance(std::string_view from, std::string_view to) {
    // Keeps one row of the edit table; diagonal holds the previous row's value at j-1. For
    // example, "stauts" to "status" costs 2, because a swap counts as two replacements.
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t replaced = diagonal + (lowered(from[i - 1]) == lowered(to[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replaced});
            diagonal = above;
        }
    }
    return row[to.size()];
}

// Below this many characters a word is too short to guess from: "-x" is a
// step from every short option, "" two from "ls".
constexpr std::size_t kShortestGuessed = 3;
constexpr std::size_t kMostEdits = 2;

}  // namespace

std::optional<JoinedValue> splitJoinedValue(std::string_view arg) {
    if (!arg.starts_with("--")) return std::nullopt;
    const std::size_t equals = arg.find('=');
    // "--=x" names no option.
    if (equals == std::string_view::npos || equals == 2) return std::nullopt;
    return JoinedValue{arg.substr(0, equals), arg.substr(equals + 1)};
}

bool looksLikeOption(std::string_view word) {
    // Refuses "-5", a lone "-", "--" and the help flags, so negative numbers and help never count
    // as unknown options.
    if (word.size() < 2 || word.front() != '-' || word == "--" || isHelpFlag(word)) return false;
    return !std::isdigit(static_cast<unsigned char>(word[1]));
}

std::string_view closestWord(std::string_view typed, std::span<const std::string_view> candidates) {
    if (typed.size() < kShortestGuessed) return {};
    std::string_view best;
    // Starts one past the limit, so only two edits or fewer win. The strict "<" keeps the earliest
    // candidate among ties.
    std::size_t bestEdits = kMostEdits + 1;
    for (const std::string_view candidate : candidates) {
        // A prefix is as good as a near miss by one letter.
        const bool prefix = candidate.size() > typed.size() &&
                            std::equal(typed.begin(), typed.end(), candidate.begin(),
                                       [](char a, char b) { return lowered(a) == lowered(b); });
        // A prefix scores 1 however much longer the candidate is: "--cpu" against "--cpus" scores
        // 1.
        const std::size_t edits = prefix ? 1 : editDistance(typed, candidate);
        if (edits < bestEdits) {
            best = candidate;
            bestEdits = edits;
        }
    }
    return best;
}

UnknownOption unknownOption(std::string word, std::span<const OptionInfo> options) {
    std::vector<std::string_view> names;
    names.reserve(options.size());
    for (const auto& option : options) names.push_back(option.longName);
    // "--cpus=4" is judged by its name, "--wait=1" as the flag it spells.
    const auto joined = splitJoinedValue(word);
    const std::string_view typed = joined ? joined->option : std::string_view(word);
    const std::string suggestion(closestWord(typed, names));
    return {std::move(word), suggestion};
}

std::vector<UnknownOption> strayOptions(std::span<const std::string> words) {
    std::vector<UnknownOption> stray;
    for (const std::string& word : words) {
        // With an empty option list, closestWord has nothing to pick, so each stray option gets an
        // empty suggestion.
        if (looksLikeOption(word)) stray.push_back(unknownOption(word, {}));
    }
    return stray;
}

OptionScan walkOptions(std::span<const std::string> args, std::span<const OptionInfo> options, HelpFlags helpFlags,
                       std::vector<OptionUse>& uses) {
    OptionScan scan;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Under any other HelpFlags value, a help flag goes on as an ordinary word, unless the
        // list itself holds it.
        if (helpFlags == HelpFlags::EndTheWalk && isHelpFlag(arg)) {
            scan.helpAsked = true;
            return scan;
        }
        const std::optional<JoinedValue> joined = splitJoinedValue(arg);
        const std::string_view name = joined ? joined->option : std::string_view(arg);
        const auto found = std::ranges::find_if(options, [&](const OptionInfo& info) { return info.matches(name); });
        // A joined value on a flag, such as "--json=1", is kept as a word and reported as unknown.
        if (found == options.end() || (joined && !found->takesValue())) {
            scan.words.push_back(arg);
            if (looksLikeOption(arg)) scan.unknownOptions.push_back(unknownOption(arg, options));
            continue;
        }
        OptionUse use{static_cast<std::size_t>(found - options.begin()), {}};
        if (joined) {
            use.value = joined->value;
        } else if (found->takesValue()) {
            // A value-taking option as the last word ends the walk, and no use is recorded for it.
            if (i + 1 >= args.size()) break;
            // The next word is taken as the value even if it looks like an option: "--name --json"
            // sets the name to "--json".
            use.value = args[++i];
        }
        uses.push_back(std::move(use));
    }
    return scan;
}

bool OptionInfo::matches(std::string_view word) const {
    return word == longName || (!shortName.empty() && word == shortName);
}

std::string OptionInfo::synopsis() const {
    std::string text(longName);
    if (!shortName.empty()) text.append(", ").append(shortName);
    if (takesValue()) text.append(" <").append(valueName).append(">");
    return text;
}

std::string optionLines(std::span<const OptionInfo> options, std::size_t column) {
    std::string text;
    for (const auto& option : options) {
        const std::string synopsis = option.synopsis();
        text += "    " + synopsis;
        // Pads to the column, or uses one blank if the synopsis reaches it. For example, "--yes,
        // -y" has 9 characters, so column 14 adds 5 blanks.
        text.append(synopsis.size() < column ? column - synopsis.size() : 1, ' ');
        text += option.help + "\n";
    }
    return text;
}

}  // namespace korvel::cli
