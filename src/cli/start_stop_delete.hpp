#pragma once

#include <string>
#include <vector>

#include "cli/command_table.hpp"
#include "cli/wait.hpp"

namespace korvel::cli {

// The VPS a command acts on, by the name the user typed.
struct TargetOptions {
    std::string name;
};

// The first argument is the name; without one the command's help is shown
// and the run fails.
Parsed<TargetOptions> parseTarget(const Args& args);

// As parseTarget, but a help flag anywhere asks for the help: the one word
// that must never delete.
Parsed<TargetOptions> parseDelete(const Args& args);

// start and stop: the VPS, and whether to wait until it gets there.
struct PowerOptions {
    std::string name;
    WaitOptions wait;
};

// --wait and --timeout may stand anywhere; the first other argument is the
// name, and the rest is ignored. A help flag anywhere but as the value of
// --timeout asks for the help.
Parsed<PowerOptions> parsePowerAction(const Args& args);

// A refusal by the service fails the run after its red line, unless the list
// already showed the VPS in the state asked for; with --wait the wait decides.
Status runStart(const PowerOptions& options, Console& console);
Status runStop(const PowerOptions& options, Console& console);
// A refusal by the service fails the run after its red line.
Status runDelete(const TargetOptions& options, Console& console);

std::vector<HelpSection> startHelp();
std::vector<HelpSection> stopHelp();
std::vector<HelpSection> deleteHelp();

}  // namespace korvel::cli
