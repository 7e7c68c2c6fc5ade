#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/bash_quote.hpp"
#include "cli/command_table.hpp"

namespace korvel::cli {

enum class CompletionShell { Bash, Zsh, Fish };

struct CompletionOptions {
    CompletionShell shell = CompletionShell::Bash;
};

// "completion bash|zsh|fish"; anything after the shell is ignored.
Parsed<CompletionOptions> parseCompletion(const Args& args);
Status runCompletion(const CompletionOptions& options, Console& console);
std::vector<HelpSection> completionHelp();

// What completes after one word. It is read from the help pages, so a
// subcommand or an option is completed as soon as its help names it.
struct CompletionNode {
    std::vector<std::string> names;      // the word, then its aliases
    std::vector<std::string> arguments;  // fixed words for its first argument
    std::vector<std::string> options;    // from its OPTIONS sections
    bool vpsArgument = false;            // its first argument is a VPS name
    std::vector<CompletionNode> subcommands;
};

struct CompletionModel {
    std::vector<std::string> globalOptions;
    std::vector<CompletionNode> commands;  // the table's rows, then the router's words
};

CompletionModel completionModel();
std::string completionScript(CompletionShell shell);

// Whether a name is offered at all: not empty, and nothing in it that
// terminalSafe would change (a control byte, a C1 or bidi control, invalid
// UTF-8), since the shell would put it raw onto the user's terminal.
bool completable(std::string_view name);

// The hidden `korvel __complete <what>` the scripts call; "vps-names" is
// the only thing asked: bare, the names one a line (zsh and fish quote them
// themselves); followed by "bash", the quote the user opened ("", "\"" or
// "'") and the typed prefix, the names that start with it, quoted for bash
// by bashQuoted. A completion must never spill onto the user's command
// line, so this says nothing and succeeds whatever happens.
Status runCompleteRequest(const Args& args, Console& console);

}  // namespace korvel::cli
