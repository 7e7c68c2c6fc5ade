// The session shell and console share: the terminal connection to a running
// VPS, in the mode each asks for.
#pragma once

#include <string>
#include <string_view>

#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// Finds the VPS by the name typed, connects to it in `mode` ("shell" or
// "console") and runs the session until it ends.
Status connectTerminal(Console& console, const std::string& name, std::string_view mode);

}  // namespace korvel::cli
