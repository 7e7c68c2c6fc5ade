#pragma once

#include "api/client.hpp"
#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// What a command needs of the service before it sends anything: a login,
// whether its requests show in the --verbose trace, and whether it changes
// or spends (which a read-only profile refuses). Each command states it
// once, in its row of the command table, and builds its client from it.
struct ClientNeeds {
    bool login = true;
    bool trace = true;
    bool changes = false;
};

// The one way a command gets its client. Without a login where one is
// needed: "not authenticated. Run 'korvel auth' to login" (or why the
// KORVEL_TOKEN given was refused). A command that changes or spends is
// refused here under a read-only profile, before anything is sent.
Result<api::Client> clientFor(Console& console, ClientNeeds needs);

// The needs of a dry run of a command: its look-ups only, which change
// nothing, so a read-only profile lets them through.
constexpr ClientNeeds lookupsOf(ClientNeeds needs, bool dryRun) {
    if (dryRun) needs.changes = false;
    return needs;
}

}  // namespace korvel::cli
