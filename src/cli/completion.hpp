#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"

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

// The hidden `korvel __complete <what>` the scripts call; "vps-names" is
// the only thing asked. A completion must never spill onto the user's
// command line, so this says nothing and succeeds whatever happens.
Status runCompleteRequest(const Args& args, Console& console);

}  // namespace korvel::cli
