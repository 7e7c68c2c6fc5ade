#pragma once

// `korvel start <name>`: boots a stopped VPS.

#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/vps_action.hpp"

namespace korvel::cli {

// No request trace, the polls of --wait included.
inline constexpr ClientNeeds kStartNeeds{.login = true, .trace = false, .changes = true};

Parsed<PowerOptions> parseStart(const Args& args);
Status runStart(const PowerOptions& options, Console& console);
std::vector<HelpSection> startHelp();
std::vector<OptionInfo> startOptionInfo();

}  // namespace korvel::cli
