// `korvel service info <name>`: everything known about one VPS.
#include <chrono>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

using SystemTime = std::chrono::system_clock::time_point;

// Also shows the text as terminalSafe makes it.
std::string orNA(const std::string& text) {
    // An empty field shows "N/A". Any other text is passed through terminalSafe before it is
    // shown.
    return text.empty() ? "N/A" : terminalSafe(text);
}

}  // namespace

// Matching is case-insensitive through upperASCII, so "running" is also green. An unrecognised
// status gets the reset code, which means no colour.
const char* infoStatusColor(std::string_view status, const Palette& c) {
    const std::string upper = upperASCII(status);
    if (upper == "RUNNING") return c.green;
    if (upper == "STOPPED") return c.yellow;
    if (upper == "CREATING") return c.cyan;
    if (upper == "ERROR" || upper == "FAILED") return c.red;
    return c.reset;
}

// now is passed in rather than read here, so the days left until expiry depend only on the
// arguments. typedName is what the user typed, and the hint commands reuse it instead of the
// display name.
std::string serviceDetails(const api::VPS& vps, const std::string& typedName, SystemTime now, const Palette& c) {
    const auto& bold = c.bold;
    const auto& reset = c.reset;
    std::string text = fmt::format("\n{}{}{} (VPS)\n", bold, terminalSafe(displayNameOf(vps)), reset);
    text += rule(50);
    text += fmt::format("  Status:     {}{}{}\n", infoStatusColor(vps.status, c), terminalSafe(vps.status), reset);
    text += fmt::format("  ID:         {}\n", terminalSafe(vps.id));
    text += fmt::format("  Region:     {}\n", terminalSafe(vps.region));
    // The node line appears only when a node is known.
    if (!vps.node.empty()) text += fmt::format("  Node:       {}\n", terminalSafe(vps.node));

    text += fmt::format("\n  {}Specs:{}\n", bold, reset);
    text += fmt::format("    CPU:       {} vCPU\n", vps.vcpu);
    text += fmt::format("    RAM:       {} MB\n", vps.ram);
    text += fmt::format("    Storage:   {} GB ({})\n", vps.storage, terminalSafe(vps.storageType));
    text += fmt::format("    Bandwidth: {} Mbps\n", vps.bandwidth);

    text += fmt::format("\n  {}Network:{}\n", bold, reset);
    text += fmt::format("    Public IP: {}{}{}\n", c.cyan, orNA(vps.publicIP), reset);
    text += fmt::format("    Local IP:  {}\n", orNA(vps.localIP));

    text += fmt::format("\n  {}Domains:{}\n", bold, reset);
    if (!vps.domain.empty()) {
        text += fmt::format("    Public:    {}{}{} (free)\n", c.cyan, terminalSafe(vps.domain), reset);
    }
    // Formatted once because both branches show the add-on price.
    const std::string addonPrice = formatIDR(vps.customDomainPrice);
    // Only exactly 1 counts as enabled. Every other value shows Disabled, along with the command
    // that enables it.
    if (vps.customDomainEnabled == 1) {
        text += fmt::format("    Custom:    {}Enabled{} (+{}/month)\n", c.green, reset, addonPrice);
        text += fmt::format("               Run '{}korvel domain list {}{}' to see custom domains\n", c.cyan,
                            typedName, reset);
    } else {
        text += fmt::format("    Custom:    {}Disabled{}\n", c.yellow, reset);
        text += fmt::format("               Run '{}korvel domain enable {}{}' to activate (+{}/month)\n",
                            c.cyan, typedName, reset, addonPrice);
    }

    text += fmt::format("\n  {}Subscription:{}\n", bold, reset);
    text += fmt::format("    Price:     {}/month\n", formatIDR(vps.price));
    text += fmt::format("    Expires:   {}\n", formatExpiryWithDays(vps.expiresAt, now, c));
    text += "\n";
    return text;
}

Status serviceInfo(Console& console, const std::string& name) {
    api::Client client = TRY(clientFor(console, kServiceInfoNeeds));

    auto found = lookupVPS(client, name);
    if (!found) {
        const VPSLookupFailure& failure = found.error();
        // Request and decode failures are returned wrapped, without a printed line. Only a missing
        // name prints an error and fails with the NotFound kind.
        if (failure.step == VPSLookupFailure::Step::Request) return failWrap("failed to fetch services", failure.cause);
        if (failure.step == VPSLookupFailure::Step::Decode) return failWrap("failed to parse response", failure.cause);
        console.printError("Service '{}' not found", name);
        return failOfKind(ErrorKind::NotFound, "service not found: " + name);
    }

    // The output forms are exclusive: raw JSON wins, then a document, and only otherwise the
    // coloured text.
    if (console.options.jsonOutput) {
        console.writeOut(api::encode(*found, true) + "\n");
    } else if (console.writesDocument()) {
        console.writeDocument(vpsDocument(*found));
    } else {
        console.writeOut(serviceDetails(*found, name, std::chrono::system_clock::now(), console.palette()));
    }
    return {};
}

}  // namespace korvel::cli
