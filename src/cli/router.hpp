// The entry point of the command layer: the global options, the command
// word, the help topics.
#pragma once

#include <vector>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// Entry point of the command layer: scans the global options out of the
// argument list (program name excluded) and runs the command.
Status execute(Console& console, const Args& args);

// Removes the global options wherever they stand and gives the rest.
Args parseGlobalFlags(const Args& args, GlobalOptions& options);

}  // namespace korvel::cli
