// version: what this build is, plain or as JSON; this folder holds the whole
// command.
#pragma once

#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// Answered by the router itself: "version" has no help topic.
Status cmdVersion(Console& console);

}  // namespace korvel::cli
