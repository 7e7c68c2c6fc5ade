#pragma once

#include <string>
#include <variant>

#include "api/client.hpp"
#include "api/records.hpp"
#include "api/vps.hpp"
#include "cli/console.hpp"
#include "cli/output.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// The one rule by which every command finds a VPS from the name the user
// typed: fetch the whole list, take the first record whose name or display
// name equals the typed text byte for byte. Each command words the failures
// itself, so the outcome says which step failed.
struct VPSLookupFailure {
    enum class Step { Request, Decode, NotFound } step;
    Error cause;  // the lower layer's error for Request and Decode
};

std::expected<api::VPS, VPSLookupFailure> lookupVPS(api::Client& client, const std::string& name);

// A failed call worded as the VPS commands word it: "<requestPrefix>: ..."
// for a failed request, "failed to parse response: ..." for an answer that
// could not be read.
std::unexpected<Error> failedCall(const api::VPSCallFailure& failure, std::string_view requestPrefix);

// The display name when set, else the name.
std::string displayNameOf(const api::VPS& vps);

// One VPS as -o prints it, wherever a VPS is the answer: the service's
// fields, but "expires_at" as the list names it (the service says
// "expired_at") and the custom-domain add-on as true or false.
Document vpsDocument(const api::VPS& vps);

struct ResolvedVPS {
    std::string id;
    std::string displayName;
    std::string status;  // as the list gave it
};

// For start, stop and delete: the identifier and display name, or the error
// ("failed to fetch services: ...", "failed to parse response: ...",
// "VPS '<name>' not found").
Result<ResolvedVPS> resolveVPSName(api::Client& client, const std::string& name);

// For the domain commands: the record, or the error ("failed to fetch VPS
// list: ...", "failed to parse response: ...", "VPS '<name>' not found").
Result<api::VPS> findVPSByName(api::Client& client, const std::string& name);

// For shell, console and exec: the record of a VPS that is running
// (status "RUNNING" in any letter case). A missing or stopped VPS is told
// in a red line before the error ("VPS not found: <name>", "VPS not
// running"); a failed fetch is only returned.
Result<api::VPS> findRunningVPS(api::Client& client, Console& console, const std::string& name);

}  // namespace korvel::cli
