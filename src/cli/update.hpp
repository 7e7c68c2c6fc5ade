#pragma once

#include <vector>

#include "cli/commands.hpp"

namespace korvel::cli {

// `korvel update` takes no arguments of its own.
struct UpdateOptions {};

// Every argument is ignored (a leading --help never gets here). Never fails.
Parsed<UpdateOptions> parseUpdate(const Args& args);
Status runUpdate(const UpdateOptions& options, Console& console);
std::vector<HelpSection> updateHelp();

}  // namespace korvel::cli
