#pragma once

#include <string>
#include <vector>

#include "cli/command_table.hpp"
#include "cli/help.hpp"

namespace korvel::cli {

struct ExecOptions {
    std::string name;
    std::string command;
};

// The name, then the command: one argument as it is, or several joined
// with single blanks, after a "--" if one follows the name. Without a
// command the help is shown and the run fails; a help flag in place of the
// name asks for the help alone.
Parsed<ExecOptions> parseExec(const Args& args);

// Runs the command on the VPS and prints what it wrote; a non-zero exit
// code of the command fails the run.
Status runExec(const ExecOptions& options, Console& console);

std::vector<HelpSection> execHelp();

}  // namespace korvel::cli
