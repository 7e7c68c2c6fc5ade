// The steps upgrade and extend share before they pay.
#include "cli/commands/service/purchase.hpp"

#include "cli/vps_lookup.hpp"

namespace korvel::cli {

// Only the not-found case prints a red line, and it fails without the NotFound kind. Request and
// decode failures are returned wrapped, without a printed line.
Result<api::VPS> findVPSToPayFor(Console& console, api::Client& client, const std::string& name) {
    auto vps = lookupVPS(client, name);
    if (vps) return std::move(*vps);
    switch (vps.error().step) {
        case VPSLookupFailure::Step::Request:
            return failWrap("failed to fetch services", vps.error().cause);
        case VPSLookupFailure::Step::Decode:
            return failWrap("failed to parse response", vps.error().cause);
        case VPSLookupFailure::Step::NotFound:
            break;
    }
    console.printError("VPS '{}' not found", name);
    return fail("VPS not found: " + name);
}

}  // namespace korvel::cli
