// The completion script for each shell, written from the completion model.
#pragma once

#include <string>

namespace korvel::cli {

enum class CompletionShell { Bash, Zsh, Fish };

std::string completionScript(CompletionShell shell);

}  // namespace korvel::cli
