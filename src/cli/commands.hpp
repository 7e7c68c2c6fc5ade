#pragma once

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.hpp"
#include "cli/help.hpp"
#include "common/error.hpp"

namespace korvel::cli {

using Args = std::vector<std::string>;

// Entry point of the command layer: scans the global options out of the
// argument list (program name excluded) and runs the command.
Status execute(Console& console, const Args& args);

// Removes the global options wherever they stand and gives the rest.
Args parseGlobalFlags(const Args& args, GlobalOptions& options);

// Arguments that do not make a command: the red line to show (none when
// empty), whether the command's help page comes first, and the error that
// the run returns.
struct UsageError {
    std::string message;
    Error error;
    bool showHelp = false;
    // The words asked for the help page: it is all that happens, and the
    // run succeeds.
    bool helpAsked = false;
};

template <typename Options>
using Parsed = std::expected<Options, UsageError>;

bool isHelpFlag(std::string_view arg);

// Whether a help flag stands anywhere among the words.
bool anyHelpFlag(std::span<const std::string> words);

// A parse's answer to a help flag among the words of a command that changes
// something: the help, never the change.
std::unexpected<UsageError> helpWanted();

// A failure the command has already told in its own red line: the run ends
// with status 1 and nothing is added to that line.
std::unexpected<Error> failShown(std::string what);
bool alreadyShown(const Error& error);

struct Command;
using RunCommand = Status (*)(const Command& self, const Args& args, Console& console);

// One row of the command table. Routing, `korvel help <word>` and
// `korvel <word> --help` are all answered from here, so a word cannot be
// routed without its help.
struct Command {
    std::string_view word;
    std::vector<std::string_view> aliases;
    std::string_view summary;
    std::vector<HelpSection> (&help)();
    // Null while the command is not built: the word has a help topic but is
    // not routed.
    RunCommand run;
    // Subcommands with a help page of their own, titled "korvel <word> <sub>".
    std::vector<HelpPage> (*subcommandPages)() = nullptr;
    // Whether a help flag as the first argument goes to the command rather
    // than being answered by the router with the help page.
    bool readsLeadingHelp = false;

    bool answersTo(std::string_view typed) const;
    HelpPage helpPage() const;
};

std::span<const Command> commandTable();

// The words the router answers itself, outside the table.
inline constexpr std::array<std::string_view, 2> kRouterWords{"help", "version"};

// The main help page; `colour` off gives it without a colour code.
HelpPage mainHelpPage(bool colour);

// Reports a usage error the way every command does.
Status reportUsage(const Command& command, const UsageError& usage, Console& console);

// The table's runner for a command written as a parse function (arguments
// to options, or a usage error) and a run function (options and console).
template <auto parse, auto run>
Status parseThenRun(const Command& self, const Args& args, Console& console) {
    auto options = parse(args);
    if (!options) return reportUsage(self, options.error(), console);
    return run(*options, console);
}

}  // namespace korvel::cli
