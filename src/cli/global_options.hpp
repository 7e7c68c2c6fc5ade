// The options every command takes, read by the router wherever they stand.
#pragma once

#include "cli/console.hpp"
#include "cli/options.hpp"

namespace korvel::cli {

// The global options, in the order the main help lists them; help flags
// are left to the router and the commands.
const OptionList<GlobalOptions>& globalOptions();

// The same, as the main help and completion show them.
std::vector<OptionInfo> globalOptionInfo();

// The first of them: the flags read among exec's remote words too, as they
// always were. The others stop at exec's VPS name.
const OptionList<GlobalOptions>& flagsReadEverywhere();

// The entries a command's own help page shows again, in its own words.
OptionInfo jsonOption(std::string help);
OptionInfo yesOption(std::string help);

}  // namespace korvel::cli
