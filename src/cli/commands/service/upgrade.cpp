// `korvel service upgrade`: its options, the comparison of the current and
// the new sizes with their prices, the question, the purchase from credits,
// and its help page.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "api/vps.hpp"
#include "cli/commands/service/purchase.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/dry_run.hpp"
#include "cli/spend_guard.hpp"
#include "cli/format.hpp"
#include "cli/vps_config_options.hpp"
#include "cli/vps_lookup.hpp"
#include "cli/wait.hpp"
#include "common/text.hpp"
#include "common/json_fields.hpp"

namespace korvel::cli {
namespace {

using pricing::checkedSub;
using Applied = std::expected<void, UsageError>;

// The upgrade's size rule: a whole number of GB, and a result below 1 GB
// is taken as a number of GB itself ("4" and "4G" are both 4 GB). What
// is sent replaces the VPS's size, so 0 (also an unreadable value) or less
// would shrink it: refused.
Parsed<std::int64_t> upgradeSizeGB(std::string_view option, const std::string& value, std::string_view example) {
    const std::int64_t mb = TRY(readSizeOption(value));
    const std::int64_t wholeGB = mb / pricing::kMBPerGB;
    const std::int64_t gb = wholeGB == 0 ? mb : wholeGB;
    if (gb <= 0) {
        return std::unexpected(
            invalidValue(option, value, fmt::format("use a whole number of GB above 0, e.g., {}", example)));
    }
    return gb;
}

// A count that cannot be read keeps the earlier one (or the current); one
// that reads as 0 or less would take the resource away.
Applied upgradeCount(std::string_view option, const std::string& value, std::optional<std::int64_t>& target,
                     std::string_view rule) {
    std::int64_t read = 0;
    if (!pricing::scanInteger(value, read)) return {};
    if (read <= 0) return std::unexpected(invalidValue(option, value, rule));
    target = read;
    return {};
}

const OptionList<ServiceUpgradeOptions>& upgradeOptions() {
    static const OptionList<ServiceUpgradeOptions> list = [] {
        OptionList<ServiceUpgradeOptions> options{
            {{"--cpu", "-c", "count", "New vCPU count (must be >= current)"},
             [](ServiceUpgradeOptions& o, const std::string& value) {
                 return upgradeCount("--cpu", value, o.vcpu, "use a whole number above 0");
             }},
            {{"--ram", "-r", "size", "New RAM size, e.g., 4G (must be >= current)"},
             [](ServiceUpgradeOptions& o, const std::string& value) -> Applied {
                 o.ramGB = TRY(upgradeSizeGB("--ram", value, "4G"));
                 return {};
             }},
            {{"--storage", "-s", "size", "New storage size, e.g., 50G (must be >= current)"},
             [](ServiceUpgradeOptions& o, const std::string& value) -> Applied {
                 o.storageGB = TRY(upgradeSizeGB("--storage", value, "50G"));
                 return {};
             }},
            {{"--bandwidth", "-b", "mbps", "New bandwidth in Mbps (must be >= current)"},
             [](ServiceUpgradeOptions& o, const std::string& value) {
                 return upgradeCount("--bandwidth", value, o.bandwidthMbps, "use a whole number of Mbps above 0");
             }},
        };
        for (auto& option : waitOptions(&ServiceUpgradeOptions::wait, "RUNNING")) options.push_back(std::move(option));
        options.push_back(dryRunOption(&ServiceUpgradeOptions::dryRun));
        options.push_back(maxSpendOption(&ServiceUpgradeOptions::maxSpend));
        return options;
    }();
    return list;
}

std::string comparisonLine(const Palette& c, std::string_view label, const std::string& current,
                           const std::string& wanted) {
    return fmt::format("  {} {}{}{} → {}{}{}\n", padRight(label, 12), c.yellow, padRight(current, 8), c.reset,
                       c.green, wanted, c.reset);
}

struct UpgradeValues {
    std::int64_t vcpu, ramGB, storageGB, bandwidthMbps;
};

// The VPS's RAM as the upgrade shows it: whole GB, or MB below 1 GB, where
// whole GB would read "0 GB".
std::string currentRAMText(std::int64_t ramMB) {
    if (ramMB < pricing::kMBPerGB) return fmt::format("{} MB", ramMB);
    return fmt::format("{} GB", ramMB / pricing::kMBPerGB);
}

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

Parsed<ServiceUpgradeOptions> parseServiceUpgrade(const std::string& name, const Args& args) {
    ServiceUpgradeOptions options{name};
    const OptionScan scan = readOptions(args, upgradeOptions(), options);
    options.showHelp = scan.helpAsked;
    Parsed<ServiceUpgradeOptions> parsed = std::move(options);
    if (scan.firstBad && !scan.helpAsked) parsed = std::unexpected(*scan.firstBad);
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

std::vector<OptionInfo> serviceUpgradeOptionInfo() {
    return infoOf(upgradeOptions());
}

Status serviceUpgrade(Console& console, const ServiceUpgradeOptions& options) {
    const Palette& c = console.palette();
    api::Client client = TRY(clientFor(console, lookupsOf(kServiceUpgradeNeeds, options.dryRun)));
    const api::VPS vps = TRY(findVPSToPayFor(console, client, options.name));
    if (options.showHelp) {
        printHelpPage(console, serviceUpgradeHelp());
        return {};
    }

    const std::int64_t currentRAMGB = vps.ram / pricing::kMBPerGB;
    // One rising value is enough; a lower one beside it is the service's to judge.
    const auto rises = [](const std::optional<std::int64_t>& given, std::int64_t current) {
        return given && *given > current;
    };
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
    if (wanted.storageGB <= 0) {
        console.printError("VPS '{}' has no storage size to keep: give the size it should have with --storage",
                           options.name);
        return fail("no storage size to send");
    }

    const std::int64_t current = TRY(pricing::calculateVPSPrice(vps.vcpu, vps.ram, vps.storage, vps.bandwidth));
    // Whole GB read from a 64-bit number of MB (or below 1024 of them), so
    // back in MB they fit again.
    const std::int64_t wantedRAMMB = wanted.ramGB * pricing::kMBPerGB;
    const std::int64_t next =
        TRY(pricing::calculateVPSPrice(wanted.vcpu, wantedRAMMB, wanted.storageGB, wanted.bandwidthMbps));
    const auto difference = checkedSub(next, current);
    if (!difference) {
        return fail(fmt::format("too large to price: the difference between {} and {}", formatIDR(next),
                                formatIDR(current)));
    }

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
    TRY(checkSpend(console, *difference, options.maxSpend));
    const api::VPSUpgrade upgrade{vps.id, wanted.vcpu, wanted.ramGB, wanted.storageGB, wanted.bandwidthMbps};
    if (options.dryRun) {
        showPlannedRequest(console, api::upgradeVPSRequest(upgrade));
        return {};
    }
    if (!TRY(console.confirm("Proceed with upgrade?"))) return {};

    console.printInfo("Creating upgrade invoice...");
    auto upgraded = api::upgradeVPS(client, upgrade);
    if (!upgraded) return failedCall(upgraded.error(), "failed to create upgrade invoice");
    const api::UpgradeResponse& answer = upgraded->answer;
    if (console.options.jsonOutput) {
        console.writeOut(upgraded->body + "\n");
        if (!options.wait.enabled) return {};
    }
    if (!answer.success) return std::unexpected(refusalOf(answer, "Failed to upgrade VPS"));
    if (!console.options.jsonOutput) {
        console.printSuccess("VPS upgraded successfully!");
        console.outf("  Amount paid: {} (from credits)\n\n", formatIDR(amountPaid(answer.data.price, *difference)));
    }
    if (!options.wait.enabled) {
        if (console.writesDocument()) console.writeDocument(toJSON(answer.data));
        return {};
    }
    return waitForState(console, client, {vps.id, displayNameOf(vps), "RUNNING"}, {options.wait.timeout});
}

// Proration and the minimum charge are the service's business; the client
// only states them.
HelpPage serviceUpgradeHelp() {
    return {"korvel service upgrade",
            "Upgrade VPS specs",
            {
                {"USAGE",
                 "    korvel service upgrade <name> [options]\n"},
                {"OPTIONS", optionLines(serviceUpgradeOptionInfo(), 25)},
                {"NOTE",
                 "    - Upgrades are permanent, downgrade is not allowed\n"
                 "    - Price difference is prorated for remaining subscription days\n"
                 "    - Minimum upgrade cost is Rp 10.000\n"},
                {"EXAMPLES",
                 "    korvel service upgrade MyVM --cpu 4\n"
                 "    korvel service upgrade MyVM --ram 4G --storage 50G\n"
                 "    korvel service upgrade MyVM -c 4 -r 8G -s 100G -b 100\n"},
            }};
}

}  // namespace korvel::cli
