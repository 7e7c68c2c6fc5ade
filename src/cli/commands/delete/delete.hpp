#pragma once

// `korvel delete <name>`: removes a VPS for good, after a question.

#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/vps_action.hpp"

namespace korvel::cli {

// No request trace.
inline constexpr ClientNeeds kDeleteNeeds{.login = true, .trace = false, .changes = true};

// As parseTarget, but a help flag anywhere asks for the help: the one word
// that must never delete.
Parsed<TargetOptions> parseDelete(const Args& args);
// A refusal by the service fails the run after its red line.
Status runDelete(const TargetOptions& options, Console& console);
std::vector<HelpSection> deleteHelp();
// Delete has no option of its own: its help shows the global --yes.
std::vector<OptionInfo> deleteOptionInfo();

}  // namespace korvel::cli
