// `korvel service upgrade` and `korvel service extend`: changes to one VPS
// paid from credits, each shown with its price and confirmed first.
#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/billing_records.hpp"
#include "cli/format.hpp"
#include "cli/service.hpp"
#include "cli/vps_lookup.hpp"
#include "cli/wait.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

using pricing::checkedMul;
using pricing::checkedSub;

// Builds the one client both paying commands use: an authenticated client that takes the console's
// verbose flag and trace sink, so requests are traced the same way as in the other commands. If
// authentication fails, TRY returns that error and nothing else runs.
Result<api::Client> billingClient(Console& console) {
    api::Client client = TRY(api::newAuthenticatedClient());
    client.verbose = console.options.verboseOutput;
    client.traceSink = console.traceSink();
    return client;
}

// The lookup of the paying commands, which word the not-found case
// themselves.
Result<api::VPS> findVPS(Console& console, api::Client& client, const std::string& name) {
    // lookupVPS reports which step failed. Request and Decode failures carry a cause, which is
    // wrapped with context here. NotFound has no cause, so it breaks out of the switch to the
    // printed message below.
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
    // The user sees the name in the printed error, and the caller gets the same name in the
    // returned failure.
    console.printError("VPS '{}' not found", name);
    return fail("VPS not found: " + name);
}

// With assumeYes the prompt is never shown, because the || stops after the flag. A declined prompt
// prints "Cancelled" and returns false, and both callers then return an empty success status, so
// cancelling is not an error.
bool confirmed(Console& console, std::string_view question) {
    if (console.options.assumeYes || console.confirmPrompt(question)) return true;
    console.printInfo("Cancelled");
    return false;
}

// A refusal with "success" false: the service's "error", else its
// "message", else the command's own words.
template <typename Answer>
Error refusalOf(const Answer& answer, std::string_view fallback) {
    // The error field wins over the message. For example, an answer with error "quota exceeded"
    // and message "try later" yields "quota exceeded". Only when both are empty are the fallback
    // words used.
    if (!answer.error.empty()) return Error(answer.error);
    if (!answer.message.empty()) return Error(answer.message);
    return Error(std::string(fallback));
}

std::string comparisonLine(const Palette& c, std::string_view label, const std::string& current,
                           const std::string& wanted) {
    // The label is padded to 12 columns and the current value to 8, so the arrows line up across
    // rows. The current value is yellow and the wanted value green, each followed by the reset
    // code.
    return fmt::format("  {} {}{}{} → {}{}{}\n", padRight(label, 12), c.yellow, padRight(current, 8), c.reset,
                       c.green, wanted, c.reset);
}

// What a purchase from credits cost: the service's figure when it gives
// one above 0, else korvel's own. An "invoice_url" beside a success is the
// paid invoice's address, not a bill, and is not shown.
std::int64_t amountPaid(std::int64_t answered, std::int64_t estimated) {
    // If the service answers 0, for example, and korvel estimated 150000, the line shows 150000. A
    // negative answer also falls back to the estimate.
    return answered > 0 ? answered : estimated;
}

struct UpgradeValues {
    // The sizes sent with the upgrade. RAM here is whole GB, while api::VPS holds RAM in MB.
    std::int64_t vcpu, ramGB, storageGB, bandwidthMbps;
};

// The VPS's RAM as the upgrade shows it: whole GB, or MB below 1 GB, where
// whole GB would read "0 GB".
std::string currentRAMText(std::int64_t ramMB) {
    // Integer division drops the remainder, so a VPS with one and a half GB of RAM reads as 1 GB.
    if (ramMB < pricing::kMBPerGB) return fmt::format("{} MB", ramMB);
    return fmt::format("{} GB", ramMB / pricing::kMBPerGB);
}

// Shows the current specs so the user can choose values above them. It returns a failure, so the
// command does not end as a success.
Status refuseNoRise(Console& console, const api::VPS& vps) {
    console.printError("No upgrade specified. New values must be higher than current.");
    console.outf("\nCurrent specs:\n");
    console.outf("  CPU:       {} vCPU\n", vps.vcpu);
    console.outf("  RAM:       {}\n", currentRAMText(vps.ram));
    console.outf("  Storage:   {} GB\n", vps.storage);
    console.outf("  Bandwidth: {} Mbps\n", vps.bandwidth);
    console.outf("\nUsage: korvel service upgrade <name> --cpu 4 --ram 4G --storage 50G\n");
    return fail("no upgrade specified");
}

}  // namespace

// The VPS is looked up before the help flag is checked, so the help page only prints once the
// named VPS is found. The order is: price the current and wanted specs, confirm, post the upgrade,
// then optionally wait.
Status serviceUpgrade(Console& console, const ServiceUpgradeOptions& options) {
    const Palette& c = console.palette();
    api::Client client = TRY(billingClient(console));
    const api::VPS vps = TRY(findVPS(console, client, options.name));
    if (options.showHelp) {
        printHelpPage(console, serviceUpgradeHelp());
        return {};
    }

    // The division truncates. A VPS with 512 MB gives 0 here, so --ram 1 counts as a rise.
    const std::int64_t currentRAMGB = vps.ram / pricing::kMBPerGB;
    // One rising value is enough; a lower one beside it is the service's to judge.
    const auto rises = [](const std::optional<std::int64_t>& given, std::int64_t current) {
        // An option that was not given never rises, and a value equal to the current one does not
        // count either.
        return given && *given > current;
    };
    // All four must fail to rise before the command is refused. One rising value is enough to go
    // on.
    if (!rises(options.vcpu, vps.vcpu) && !rises(options.ramGB, currentRAMGB) &&
        !rises(options.storageGB, vps.storage) && !rises(options.bandwidthMbps, vps.bandwidth)) {
        return refuseNoRise(console, vps);
    }
    // Every size is sent, and in whole GB, where 0 would shrink the VPS: RAM
    // under 1 GB is kept as 1 GB, which is what it is billed as already.
    const UpgradeValues wanted{options.vcpu.value_or(vps.vcpu),
                               options.ramGB.value_or(std::max<std::int64_t>(currentRAMGB, 1)),
                               options.storageGB.value_or(vps.storage),
                               options.bandwidthMbps.value_or(vps.bandwidth)};
    // Storage can only be 0 or less here when the VPS reports no such size and --storage was not
    // given. Sending that would ask for no disk.
    if (wanted.storageGB <= 0) {
        console.printError("VPS '{}' has no storage size to keep: give the size it should have with --storage",
                           options.name);
        return fail("no storage size to send");
    }

    // The current price is computed from the VPS's own RAM in MB. A pricing error returns through
    // TRY before anything is shown.
    const std::int64_t current = TRY(pricing::calculateVPSPrice(vps.vcpu, vps.ram, vps.storage, vps.bandwidth));
    // Whole GB read from a 64-bit number of MB (or below 1024 of them), so
    // back in MB they fit again.
    const std::int64_t wantedRAMMB = wanted.ramGB * pricing::kMBPerGB;
    const std::int64_t next =
        TRY(pricing::calculateVPSPrice(wanted.vcpu, wantedRAMMB, wanted.storageGB, wanted.bandwidthMbps));
    // checkedSub gives an empty optional when the subtraction would overflow. The command stops
    // there rather than printing a wrong difference.
    const auto difference = checkedSub(next, current);
    if (!difference) {
        return fail(fmt::format("too large to price: the difference between {} and {}", formatIDR(next),
                                formatIDR(current)));
    }

    // The display name comes from the service, so it passes through terminalSafe before it reaches
    // the terminal.
    std::string text = fmt::format("\n{}Upgrade VPS: {}{}\n", c.bold, terminalSafe(displayNameOf(vps)), c.reset);
    text += rule(50);
    text += comparisonLine(c, "CPU:", fmt::format("{} vCPU", vps.vcpu), fmt::format("{} vCPU", wanted.vcpu));
    text += comparisonLine(c, "RAM:", currentRAMText(vps.ram), fmt::format("{} GB", wanted.ramGB));
    text += comparisonLine(c, "Storage:", fmt::format("{} GB", vps.storage), fmt::format("{} GB", wanted.storageGB));
    text += comparisonLine(c, "Bandwidth:", fmt::format("{} Mbps", vps.bandwidth),
                           fmt::format("{} Mbps", wanted.bandwidthMbps));
    text += rule(50);
    text += fmt::format("  Current price: {}/month\n", formatIDR(current));
    text += fmt::format("  New price:     {}/month\n", formatIDR(next));
    text += fmt::format("  {}Difference:    +{}/month{}\n", c.green, formatIDR(*difference), c.reset);
    text += "\n";
    console.writeOut(text);
    // A declined prompt returns here before any request is sent.
    if (!confirmed(console, "Proceed with upgrade?")) return {};

    console.printInfo("Creating upgrade invoice...");
    // RAM is sent in GB under "ram", and the CPU count under "vcpu".
    const nlohmann::json request = {
        {"bandwidth", wanted.bandwidthMbps}, {"pay_method", "credits"}, {"ram", wanted.ramGB},
        {"storage", wanted.storageGB},       {"vcpu", wanted.vcpu},     {"vps_id", vps.id},
    };
    auto body = client.post("/vps/upgrade", request);
    // Transport failures and decoding failures are wrapped with different messages, so the user
    // can tell a failed request from an unreadable answer.
    if (!body) return failWrap("failed to create upgrade invoice", body.error());
    auto answer = api::decode<api::UpgradeResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    // The raw body is printed even when it is a refusal. Without --wait the command returns before
    // success is checked, so the printed body alone reports the outcome.
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
        if (!options.wait.enabled) return {};
    }
    // With --wait in JSON mode, a refusal still becomes an error after its body has been printed.
    if (!answer->success) return std::unexpected(refusalOf(*answer, "Failed to upgrade VPS"));
    if (!console.options.jsonOutput) {
        console.printSuccess("VPS upgraded successfully!");
        console.outf("  Amount paid: {} (from credits)\n\n", formatIDR(amountPaid(answer->data.price, *difference)));
    }
    if (!options.wait.enabled) return {};
    // Waits on the VPS's id until it reports RUNNING, within the timeout given with --wait.
    return waitForState(console, client, {vps.id, displayNameOf(vps), "RUNNING"}, {options.wait.timeout});
}

// As with upgrade, the lookup runs before help and before the months are checked.
Status serviceExtend(Console& console, const ServiceExtendOptions& options) {
    const Palette& c = console.palette();
    api::Client client = TRY(billingClient(console));
    const api::VPS vps = TRY(findVPS(console, client, options.name));
    if (options.showHelp) {
        printHelpPage(console, serviceExtendHelp());
        return {};
    }
    const std::int64_t months = options.months;
    // Only these four billing periods are accepted. Any other value, 0 or negative included, is
    // refused before anything is priced.
    if (months != 1 && months != 3 && months != 6 && months != 12) {
        console.printError("Invalid billing period. Use 1, 3, 6, or 12 months.");
        return fail(fmt::format("invalid billing period: {}", months));
    }

    // A stored price of 0 is taken as not set and is recomputed from the VPS's specs. A negative
    // stored price is kept and then refused below.
    std::int64_t monthly = vps.price;
    if (monthly == 0) {
        monthly = TRY(pricing::calculateVPSPrice(vps.vcpu, vps.ram, vps.storage, vps.bandwidth));
    }
    // Nothing costs 0 or less: such a price is a broken record, and paying
    // "Rp 0" or a negative total must not be confirmed.
    if (monthly <= 0) {
        console.printError("Cannot extend VPS '{}': its monthly price is {}", options.name, formatIDR(monthly));
        return fail(fmt::format("invalid monthly price: {}", monthly));
    }
    // For example, 150000 a month for 12 months gives a total of 1800000. An overflow returns an
    // empty optional instead.
    const auto total = checkedMul(monthly, months);
    if (!total) return fail(fmt::format("too large to price: {} months at {}", months, formatIDR(monthly)));

    std::string text =
        fmt::format("\n{}Extend Subscription: {}{}\n", c.bold, terminalSafe(displayNameOf(vps)), c.reset);
    text += rule(50);
    text += fmt::format("  Current expiry: {}\n", formatDate(vps.expiresAt));
    // The "s" is added only for periods longer than one month.
    text += fmt::format("  Extension:      {} month{}\n", months, months > 1 ? "s" : "");
    text += fmt::format("  Monthly price:  {}\n", formatIDR(monthly));
    text += rule(50);
    text += fmt::format("  {}Total: {}{}\n", c.bold, formatIDR(*total), c.reset);
    text += "\n";
    console.writeOut(text);
    if (!confirmed(console, "Proceed with extension?")) return {};

    console.printInfo("Creating extension invoice...");
    const nlohmann::json request = {{"billing_period", months}, {"pay_method", "credits"}, {"vps_id", vps.id}};
    auto body = client.post("/bills/extend-subscription", request);
    if (!body) return failWrap("failed to create extension invoice", body.error());
    auto answer = api::decode<api::ExtensionResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    // In JSON mode the body is printed and the command returns right away, whatever success says.
    // Extend has no wait step.
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
        return {};
    }
    if (!answer->success) return std::unexpected(refusalOf(*answer, "Failed to extend subscription"));

    console.printSuccess("Subscription extended successfully!");
    // Falls back to the locally computed total when the service gives no amount above 0.
    console.outf("  Amount paid: {} (from credits)\n", formatIDR(amountPaid(answer->data.price, *total)));
    // The new expiry is printed only when the answer includes one.
    if (!answer->data.newExpiry.empty()) console.outf("  New expiry: {}\n", formatDate(answer->data.newExpiry));
    console.writeOut("\n");
    return {};
}

}  // namespace korvel::cli
