#pragma once

#include <vector>

#include "cli/help.hpp"

namespace korvel::cli {

// Help of the shell and console commands; the word is not routed.
std::vector<HelpSection> shellHelp();
std::vector<HelpSection> consoleHelp();

}  // namespace korvel::cli
