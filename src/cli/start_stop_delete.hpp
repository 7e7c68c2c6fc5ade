#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"

namespace korvel::cli {

// The VPS a command acts on, by the name the user typed.
struct TargetOptions {
    std::string name;
};

// The first argument is the name; without one the command's help is shown
// and the run fails.
Parsed<TargetOptions> parseTarget(const Args& args);

Status runStart(const TargetOptions& options, Console& console);
Status runStop(const TargetOptions& options, Console& console);
Status runDelete(const TargetOptions& options, Console& console);

std::vector<HelpSection> startHelp();
std::vector<HelpSection> stopHelp();
std::vector<HelpSection> deleteHelp();

}  // namespace korvel::cli
