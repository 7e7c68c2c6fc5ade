// The VPS names and domains the completion scripts ask korvel for while the
// user presses Tab, kept a short while per login.
#pragma once

#include <string_view>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// Whether a name is offered at all: not empty, and nothing in it that
// terminalSafe would change (a control byte, a C1 or bidi control, invalid
// UTF-8), since the shell would put it raw onto the user's terminal.
bool completable(std::string_view name);

// What the scripts ask for: every name and display name of a VPS, or every
// domain attached to one.
inline constexpr std::string_view kVPSNamesRequest = "vps-names";
inline constexpr std::string_view kDomainNamesRequest = "domain-names";
// The profiles: local, so neither a login nor a cache is needed.
inline constexpr std::string_view kProfileNamesRequest = "profile-names";

// The hidden `korvel __complete <what>` the scripts call, <what> one of the
// requests above: bare, the names one a line (zsh and fish quote them
// themselves); followed by "bash", the quote the user opened ("", "\"" or
// "'") and the typed prefix, the names that start with it, quoted for bash
// by bashQuoted. A completion must never spill onto the user's command
// line, so this says nothing and succeeds whatever happens.
Status runCompleteRequest(const Args& args, Console& console);

}  // namespace korvel::cli
