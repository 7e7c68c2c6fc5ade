#pragma once

// --dry-run, which every command that spends or bills takes: the command
// makes its look-ups and shows its summary as always, then shows the request
// it would send instead of asking and sending it.

#include <expected>
#include <string>

#include "api/client.hpp"
#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"

namespace korvel::cli {

// --dry-run as an entry of a command's option list.
template <typename Options>
Option<Options> dryRunOption(bool Options::*dryRun) {
    return {{"--dry-run", "", "", "Show what would be sent, and send nothing"},
            [dryRun](Options& options, const std::string&) -> std::expected<void, UsageError> {
                options.*dryRun = true;
                return {};
            }};
}

// "Would send: METHOD /path" and the body as JSON indented by two blanks,
// for a person; under -o json, yaml or tsv standard output gets the one
// document {"dry_run": true, "method", "path", "body"} beside it.
void showPlannedRequest(Console& console, const api::PlannedRequest& request);

}  // namespace korvel::cli
