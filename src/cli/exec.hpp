#pragma once

#include <vector>

#include "cli/help.hpp"

namespace korvel::cli {

// Help of the exec command; the word is not routed.
std::vector<HelpSection> execHelp();

}  // namespace korvel::cli
