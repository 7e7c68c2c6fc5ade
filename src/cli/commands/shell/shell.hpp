// shell and console: an interactive terminal on a running VPS. This folder
// holds both, since they differ only in the mode asked of the server.
#pragma once

#include <vector>

#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/vps_action.hpp"

namespace korvel::cli {

// What both ask of the service: they open the same session.
inline constexpr ClientNeeds kTerminalNeeds{.login = true, .trace = true, .changes = true};

// shell and console take the VPS name as start and stop do (parseTarget):
// a shell in the VPS's persistent session, or its virtual console.
Status runShell(const TargetOptions& options, Console& console);
Status runConsole(const TargetOptions& options, Console& console);

std::vector<HelpSection> shellHelp();
std::vector<HelpSection> consoleHelp();

}  // namespace korvel::cli
