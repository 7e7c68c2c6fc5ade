// update: replaces this executable with the newest signed release; this
// folder holds the whole command.
#pragma once

#include <vector>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"

namespace korvel::cli {

struct UpdateOptions {
    bool allowDowngrade = false;  // also install an older release
};

// Only its own option counts; every other argument is ignored, a help flag
// too (a leading one never gets here). Never fails.
Parsed<UpdateOptions> parseUpdate(const Args& args);
Status runUpdate(const UpdateOptions& options, Console& console);
std::vector<HelpSection> updateHelp();
std::vector<OptionInfo> updateOptionInfo();

}  // namespace korvel::cli
