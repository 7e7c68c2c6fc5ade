#pragma once

// `korvel stop <name>`: shuts a running VPS down.

#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/vps_action.hpp"

namespace korvel::cli {

// No request trace, the polls of --wait included.
inline constexpr ClientNeeds kStopNeeds{.login = true, .trace = false, .changes = true};

Parsed<PowerOptions> parseStop(const Args& args);
Status runStop(const PowerOptions& options, Console& console);
std::vector<HelpSection> stopHelp();
std::vector<OptionInfo> stopOptionInfo();

}  // namespace korvel::cli
