// `korvel service extend`: its option, the price of the extension, the
// question, the purchase from credits, and its help page.
#include <fmt/format.h>

#include "api/vps.hpp"
#include "cli/commands/service/purchase.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/dry_run.hpp"
#include "cli/spend_guard.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"
#include "common/json_fields.hpp"

namespace korvel::cli {
namespace {

constexpr std::string_view kMonths[] = {"1", "3", "6", "12"};

// The months are checked only once the VPS is found; an unreadable count
// keeps the earlier one.
const OptionList<ServiceExtendOptions>& extendOptions() {
    // Built once on first use and shared by parseServiceExtend and the help page, so the options
    // that are parsed and the options that are documented cannot drift apart.
    static const OptionList<ServiceExtendOptions> list{
        {{"--months", "-m", "count", "Extension period: 1, 3, 6, or 12 months (default: 1)", ValueCompletion::Words,
          kMonths},
         [](ServiceExtendOptions& o, const std::string& value) -> std::expected<void, UsageError> {
             // The lambda always succeeds, so a count such as "5" is stored as it is.
             // serviceExtend rejects it only after the VPS has been found.
             pricing::scanInteger(value, o.months);
             return {};
         }},
        dryRunOption(&ServiceExtendOptions::dryRun),
        maxSpendOption(&ServiceExtendOptions::maxSpend),
    };
    return list;
}

}  // namespace

// The name arrives separately, already taken from the word after "extend", and args holds only the
// words after it.
Parsed<ServiceExtendOptions> parseServiceExtend(const std::string& name, const Args& args) {
    ServiceExtendOptions options{name};
    const OptionScan scan = readOptions(args, extendOptions(), options);
    // Help is recorded here rather than acted on. serviceExtend looks up the VPS before it prints
    // the page, so the page appears only for a VPS that exists.
    options.showHelp = scan.helpAsked;
    Parsed<ServiceExtendOptions> parsed = std::move(options);
    // --months reads leniently and refuses nothing; --max-spend does.
    if (scan.firstBad && !scan.helpAsked) parsed = std::unexpected(*scan.firstBad);
    // Set after the error may have replaced the value, so unknown options are carried on in both
    // outcomes.
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

std::vector<OptionInfo> serviceExtendOptionInfo() {
    return infoOf(extendOptions());
}

Status serviceExtend(Console& console, const ServiceExtendOptions& options) {
    const Palette& c = console.palette();
    // The lookups the client needs depend on dryRun.
    api::Client client = TRY(clientFor(console, lookupsOf(kServiceExtendNeeds, options.dryRun)));
    const api::VPS vps = TRY(findVPSToPayFor(console, client, options.name));
    if (options.showHelp) {
        printHelpPage(console, serviceExtendHelp());
        return {};
    }
    const std::int64_t months = options.months;
    // Mirrors kMonths as numbers. For example, `-m 5` prints the error and fails as a usage error
    // with "invalid billing period: 5".
    if (months != 1 && months != 3 && months != 6 && months != 12) {
        console.printError("Invalid billing period. Use 1, 3, 6, or 12 months.");
        return failOfKind(ErrorKind::Usage, fmt::format("invalid billing period: {}", months));
    }

    // A stored price of 0 is treated as unrecorded and is recomputed from the specs. A failure in
    // that computation is returned through TRY.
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
    // An empty result means the product overflowed. For example, 150000 a month for 3 months gives
    // 450000.
    const auto total = pricing::checkedMul(monthly, months);
    if (!total) return fail(fmt::format("too large to price: {} months at {}", months, formatIDR(monthly)));

    std::string text =
        fmt::format("\n{}Extend Subscription: {}{}\n", c.bold, terminalSafe(displayNameOf(vps)), c.reset);
    text += rule(50);
    text += fmt::format("  Current expiry: {}\n", formatDate(vps.expiresAt));
    // Pluralises the unit: 1 gives "month", and 3 gives "months".
    text += fmt::format("  Extension:      {} month{}\n", months, months > 1 ? "s" : "");
    text += fmt::format("  Monthly price:  {}\n", formatIDR(monthly));
    text += rule(50);
    text += fmt::format("  {}Total: {}{}\n", c.bold, formatIDR(*total), c.reset);
    text += "\n";
    console.writeOut(text);
    // Runs after the summary is printed and before the dry-run branch, so a total above
    // --max-spend is refused even with --dry-run.
    TRY(checkSpend(console, *total, options.maxSpend));
    if (options.dryRun) {
        // A dry run shows the request it would send and returns without asking or paying.
        showPlannedRequest(console, api::extendSubscriptionRequest(vps.id, months));
        return {};
    }
    // Declining ends the command successfully with nothing bought. A failure to ask is returned
    // through TRY.
    if (!TRY(console.confirm("Proceed with extension?"))) return {};

    console.printInfo("Creating extension invoice...");
    auto extended = api::extendSubscription(client, vps.id, months);
    if (!extended) return failedCall(extended.error(), "failed to create extension invoice");
    const api::ExtensionResponse& answer = extended->answer;
    if (console.options.jsonOutput) {
        console.writeOut(extended->body + "\n");
        return {};
    }
    // refusalOf takes the service's error, else its message, else the fallback text, and marks the
    // failure as Refused.
    if (!answer.success) return std::unexpected(refusalOf(answer, "Failed to extend subscription"));

    console.printSuccess("Subscription extended successfully!");
    // Shows the service's price when it is above 0, otherwise the total computed here.
    console.outf("  Amount paid: {} (from credits)\n", formatIDR(amountPaid(answer.data.price, *total)));
    // The new expiry line is left out when the answer carries none.
    if (!answer.data.newExpiry.empty()) console.outf("  New expiry: {}\n", formatDate(answer.data.newExpiry));
    console.writeOut("\n");
    if (console.writesDocument()) console.writeDocument(toJSON(answer.data));
    return {};
}

// The options section reuses the same option list, aligned to a column width of 25.
HelpPage serviceExtendHelp() {
    return {"korvel service extend",
            "Extend VPS subscription",
            {
                {"USAGE",
                 "    korvel service extend <name> [options]\n"},
                {"OPTIONS", optionLines(serviceExtendOptionInfo(), 25)},
                {"BILLING PERIODS",
                 "    1 month   - Standard monthly billing\n"
                 "    3 months  - Quarterly billing\n"
                 "    6 months  - Semi-annual billing\n"
                 "    12 months - Annual billing\n"},
                {"EXAMPLES",
                 "    korvel service extend MyVM              # Extend by 1 month\n"
                 "    korvel service extend MyVM --months 3   # Extend by 3 months\n"
                 "    korvel service extend MyVM -m 12        # Extend by 12 months\n"},
            }};
}

}  // namespace korvel::cli
