#pragma once

#include <vector>

#include "cli/help.hpp"

namespace korvel::cli {

// Help of the credit command; the word is not routed.
std::vector<HelpSection> creditHelp();

}  // namespace korvel::cli
