#pragma once

#include <vector>

#include "cli/command_table.hpp"
#include "cli/help.hpp"
#include "cli/vps_action.hpp"

namespace korvel::cli {

// shell and console take the VPS name as start and stop do (parseTarget);
// they differ only in the mode asked of the server: a shell in the VPS's
// persistent session, or its virtual console.
Status runShell(const TargetOptions& options, Console& console);
Status runConsole(const TargetOptions& options, Console& console);

std::vector<HelpSection> shellHelp();
std::vector<HelpSection> consoleHelp();

}  // namespace korvel::cli
