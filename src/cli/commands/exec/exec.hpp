// exec: one command on a running VPS, run by the service in the VPS's
// persistent session; this folder holds the whole command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"

namespace korvel::cli {

inline constexpr ClientNeeds kExecNeeds{.login = true, .trace = true, .changes = true};

// Right after the VPS name, the mark that the rest of the line goes to the
// VPS as typed: the global option scan stops there, and it is not sent.
inline constexpr std::string_view kRemoteCommandMark = "--";

struct ExecOptions {
    std::string name;
    std::string command;
};

// The name, then the command: one argument as it is, or several joined
// with single blanks, after the mark if one follows the name. Without a
// command the help is shown and the run fails; a help flag in place of the
// name asks for the help alone.
Parsed<ExecOptions> parseExec(const Args& args);

// Runs the command on the VPS and prints what it wrote; a non-zero exit
// code of the command fails the run.
Status runExec(const ExecOptions& options, Console& console);

std::vector<HelpSection> execHelp();
std::vector<OptionInfo> execOptionInfo();

}  // namespace korvel::cli
