#pragma once

#include "api/client.hpp"
#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// What a command needs of the service before it sends anything: a login,
// and whether its requests show in the --verbose trace. Each command states
// it once, in its row of the command table, and builds its client from it.
struct ClientNeeds {
    bool login = true;
    bool trace = true;
};

// The one way a command gets its client. Without a login where one is
// needed: "not authenticated. Run 'korvel auth' to login" (or why the
// KORVEL_TOKEN given was refused).
Result<api::Client> clientFor(Console& console, ClientNeeds needs);

}  // namespace korvel::cli
