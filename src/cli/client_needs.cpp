#include "cli/client_needs.hpp"

namespace korvel::cli {

Result<api::Client> clientFor(Console& console, ClientNeeds needs) {
    api::Client client = TRY(needs.login ? api::newAuthenticatedClient() : api::newClient());
    if (needs.trace) {
        client.verbose = console.options.verboseOutput;
        client.traceSink = console.traceSink();
    }
    return client;
}

}  // namespace korvel::cli
