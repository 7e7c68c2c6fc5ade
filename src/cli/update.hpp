#pragma once

#include <vector>

#include "cli/command_table.hpp"

namespace korvel::cli {

struct UpdateOptions {
    bool allowDowngrade = false;  // --allow-downgrade: also install an older release
};

// --allow-downgrade anywhere sets it; every other argument is ignored (a
// leading --help never gets here). Never fails.
Parsed<UpdateOptions> parseUpdate(const Args& args);
Status runUpdate(const UpdateOptions& options, Console& console);
std::vector<HelpSection> updateHelp();

}  // namespace korvel::cli
