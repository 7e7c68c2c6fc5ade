#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/wait.hpp"

namespace korvel::cli {

// The VPS a command acts on, by the name the user typed.
struct TargetOptions {
    std::string name;
};

// The first argument is the name; without one the command's help is shown
// and the run fails.
Parsed<TargetOptions> parseTarget(const Args& args);

// start and stop: the VPS, and whether to wait until it gets there.
struct PowerOptions {
    std::string name;
    WaitOptions wait;
};

// --wait and --timeout may stand anywhere; the first other argument is the
// name, and the rest is ignored. (A leading --help never gets here.)
Parsed<PowerOptions> parsePowerAction(const Args& args);

Status runStart(const PowerOptions& options, Console& console);
Status runStop(const PowerOptions& options, Console& console);
Status runDelete(const TargetOptions& options, Console& console);

std::vector<HelpSection> startHelp();
std::vector<HelpSection> stopHelp();
std::vector<HelpSection> deleteHelp();

}  // namespace korvel::cli
