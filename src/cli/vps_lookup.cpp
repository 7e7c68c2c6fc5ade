/*
 * Finds a VPS from the name the user typed and words each failure the way its family of commands
 * needs. lookupVPS makes one fetch and one match, and reports which step failed as a
 * VPSLookupFailure. resolveVPSName, findVPSByName and findRunningVPS each call it once and turn
 * that step into an Error through describeFailure, each with its own fetch prefix; findRunningVPS
 * prints a console line first. failedCall words a bare API failure in the same way.
 */
#include "cli/vps_lookup.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace korvel::cli {
namespace {

// NotFound carries an empty Error as its cause, since nothing failed below it.
std::unexpected<VPSLookupFailure> lookupFailed(VPSLookupFailure::Step step, Error cause = {}) {
    return std::unexpected(VPSLookupFailure{step, std::move(cause)});
}

// Words a failed lookup the way start, stop, delete and the domain
// commands share; only the text for a failed fetch differs between them.
Error describeFailure(const VPSLookupFailure& failure, std::string_view fetchPrefix, const std::string& name) {
    // Request takes the caller's prefix and Decode always reads "failed to parse response".
    // NotFound drops its empty cause and names the typed name, with kind NotFound.
    switch (failure.step) {
        case VPSLookupFailure::Step::Request:
            return Error::wrap(fetchPrefix, failure.cause);
        case VPSLookupFailure::Step::Decode:
            return Error::wrap("failed to parse response", failure.cause);
        case VPSLookupFailure::Step::NotFound:
            break;
    }
    return Error("VPS '" + name + "' not found").withKind(ErrorKind::NotFound);
}

}  // namespace

// The API has no lookup by name, so every lookup costs one fetch of the
// whole list.
std::expected<api::VPS, VPSLookupFailure> lookupVPS(api::Client& client, const std::string& name) {
    auto list = api::listVPS(client);
    if (!list) {
        // Every step of the call other than Request counts as a decoding failure.
        const auto step = list.error().step == api::VPSCallFailure::Step::Request ? VPSLookupFailure::Step::Request
                                                                                  : VPSLookupFailure::Step::Decode;
        return lookupFailed(step, std::move(list.error().cause));
    }

    // Exact bytes, no trimming or case folding: names are case-sensitive,
    // and the first record in the service's order wins whichever of its two
    // names matched.
    auto& servers = *list;
    const auto match = std::find_if(servers.begin(), servers.end(), [&](const api::VPS& vps) {
        return vps.name == name || vps.displayName == name;
    });
    if (match == servers.end()) return lookupFailed(VPSLookupFailure::Step::NotFound);
    // The list is local, so the matched record is moved out of it.
    return std::move(*match);
}

// Unlike describeFailure there is no not-found case here: every failure that is not a request is
// worded as a parse failure.
std::unexpected<Error> failedCall(const api::VPSCallFailure& failure, std::string_view requestPrefix) {
    const bool requestFailed = failure.step == api::VPSCallFailure::Step::Request;
    return failWrap(requestFailed ? requestPrefix : "failed to parse response", failure.cause);
}

// Only an empty display name falls back to the name.
std::string displayNameOf(const api::VPS& vps) {
    return vps.displayName.empty() ? vps.name : vps.displayName;
}

Result<ResolvedVPS> resolveVPSName(api::Client& client, const std::string& name) {
    auto vps = lookupVPS(client, name);
    // This is the same lookup as findVPSByName; only the prefix for a failed fetch differs.
    if (!vps) return std::unexpected(describeFailure(vps.error(), "failed to fetch services", name));
    return ResolvedVPS{vps->id, displayNameOf(*vps), vps->status};
}

Result<api::VPS> findVPSByName(api::Client& client, const std::string& name) {
    auto vps = lookupVPS(client, name);
    if (!vps) return std::unexpected(describeFailure(vps.error(), "failed to fetch VPS list", name));
    return std::move(*vps);
}

Result<api::VPS> findRunningVPS(api::Client& client, Console& console, const std::string& name) {
    auto vps = lookupVPS(client, name);
    if (!vps) {
        if (vps.error().step == VPSLookupFailure::Step::NotFound) {
            console.printError("VPS '{}' not found", name);
            // This not-found error is worded apart from describeFailure's but keeps kind NotFound.
            return failOfKind(ErrorKind::NotFound, "VPS not found: " + name);
        }
        return std::unexpected(describeFailure(vps.error(), "failed to fetch services", name));
    }
    if (upperASCII(vps->status) != "RUNNING") {
        console.printError("VPS '{}' is not running (status: {})", name, vps->status);
        // A plain fail names no kind, so kind() reads Local for a VPS that is not running.
        return fail("VPS not running");
    }
    return std::move(*vps);
}

// custom_domain_enabled is true only for the value 1; 0, 2 and every other value read false.
Document vpsDocument(const api::VPS& vps) {
    return {{"id", vps.id},
            {"name", vps.name},
            {"display_name", vps.displayName},
            {"status", vps.status},
            {"vcpu", vps.vcpu},
            {"ram", vps.ram},
            {"storage", vps.storage},
            {"storage_type", vps.storageType},
            {"bandwidth", vps.bandwidth},
            {"price", vps.price},
            {"expires_at", vps.expiresAt},
            {"region", vps.region},
            {"node", vps.node},
            {"ipv4_public", vps.publicIP},
            {"ipv4_local", vps.localIP},
            {"domain", vps.domain},
            {"custom_domain_enabled", vps.customDomainEnabled == 1},
            {"custom_domain_price", vps.customDomainPrice}};
}

}  // namespace korvel::cli
