#pragma once

#include <vector>

#include "cli/help.hpp"

namespace korvel::cli {

// Help of the domain commands; the word is not routed.
std::vector<HelpSection> domainHelp();

}  // namespace korvel::cli
