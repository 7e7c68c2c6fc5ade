#pragma once

#include <vector>

#include "cli/help.hpp"

namespace korvel::cli {

// Help of the update command; the word is not routed.
std::vector<HelpSection> updateHelp();

}  // namespace korvel::cli
