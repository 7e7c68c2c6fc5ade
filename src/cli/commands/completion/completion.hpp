// completion: `korvel completion <shell>` prints a shell's completion
// script; this folder holds the command, src/cli/completion/ what it prints.
#pragma once

#include <vector>

#include "cli/args.hpp"
#include "cli/completion/script.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"

namespace korvel::cli {

struct CompletionOptions {
    CompletionShell shell = CompletionShell::Bash;
};

// "completion bash|zsh|fish"; anything after the shell is ignored.
Parsed<CompletionOptions> parseCompletion(const Args& args);
Status runCompletion(const CompletionOptions& options, Console& console);
std::vector<HelpSection> completionHelp();

}  // namespace korvel::cli
