// src/cli/: the command layer. Here the framework (the command table, the
// router, the console, help pages, option lists, the wait and the VPS
// lookup); under commands/ one folder per command word, one file per
// subcommand; under completion/ the shell completion scripts.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// A subcommand as completion knows it: its word, what the argument after it
// names (a VPS, a domain, or nothing completion knows), and its options.
struct SubcommandInfo {
    std::string_view word;
    ValueCompletion argument = ValueCompletion::None;
    std::vector<OptionInfo> (*options)() = nullptr;
    // What it needs of the service; none for one that never calls it (auth
    // logout).
    std::optional<ClientNeeds> needs = std::nullopt;
    // What it gives under -o json, yaml, tsv or name.
    Documents documents = Documents::None;
};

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
    // What completion and the manual page know beyond the help text: the
    // command's own options, what its first argument names, and its
    // subcommands.
    std::vector<OptionInfo> (*options)() = nullptr;
    ValueCompletion argument = ValueCompletion::None;
    std::vector<SubcommandInfo> subcommands = {};
    // What the command needs of the service; none for one that never calls
    // it (price, update, completion).
    std::optional<ClientNeeds> needs = std::nullopt;
    // What the bare word (or a subcommand the row does not list, an alias
    // such as "ls") gives under -o json, yaml, tsv or name.
    Documents documents = Documents::None;

    bool answersTo(std::string_view typed) const;
    HelpPage helpPage() const;
};

std::span<const Command> commandTable();

// The words the router answers itself, outside the table.
inline constexpr std::array<std::string_view, 2> kRouterWords{"help", "version"};

// The main help page; `colour` off gives it without a colour code.
HelpPage mainHelpPage(bool colour);

// Reports a usage error the way every command does, and for an unknown
// subcommand the one meant after it.
Status reportUsage(const Command& command, const UsageError& usage, Console& console);

// One warning line on standard error for each unknown option, naming the
// option meant when one is close.
void warnUnknownOptions(Console& console, std::span<const UnknownOption> unknown);

// The table's runner for a command written as a parse function (arguments
// to options, or a usage error) and a run function (options and console).
// What the parse passed over is told first, whatever follows.
template <auto parse, auto run>
Status parseThenRun(const Command& self, const Args& args, Console& console) {
    auto options = parse(args);
    warnUnknownOptions(console, options.unknownOptions);
    if (!options) return reportUsage(self, options.error(), console);
    return run(*options, console);
}

}  // namespace korvel::cli
