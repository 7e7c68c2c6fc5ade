// `korvel domain enable <vps-name>`: the invoice of the custom-domain add-on.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "common/json_fields.hpp"
#include "cli/commands/domain/lines.hpp"
#include "cli/dry_run.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {

namespace {

const OptionList<DomainEnableOptions>& enableOptions() {
    static const OptionList<DomainEnableOptions> list{dryRunOption(&DomainEnableOptions::dryRun)};
    return list;
}

}  // namespace

// The name is read by position as it always was, once the options are
// taken out of the words.
Parsed<DomainEnableOptions> parseDomainEnable(std::span<const std::string> words) {
    // It changes something, so a help flag anywhere asks for the help.
    if (anyHelpFlag(words)) return helpWanted();
    DomainEnableOptions options;
    OptionScan scan = readOptions(words, enableOptions(), options);
    if (scan.words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain enable <vps-name>", Error("missing VPS name")});
    }
    options.vpsName = scan.words.front();
    Parsed<DomainEnableOptions> parsed = std::move(options);
    parsed.unknownOptions = std::move(scan.unknownOptions);
    return parsed;
}

std::vector<OptionInfo> domainEnableOptionInfo() {
    return infoOf(enableOptions());
}

Status runDomainEnable(const DomainEnableOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& name = options.vpsName;
    api::Client client = TRY(clientFor(console, lookupsOf(kDomainChangeNeeds, options.dryRun)));
    const api::VPS vps = TRY(findVPSByName(client, name));

    if (vps.customDomainEnabled == 1) {
        console.printSuccess("Custom domain is already enabled for {}", name);
        return {};
    }
    // A dry run asks nothing, but the price is what it is for.
    if (options.dryRun || console.willAsk()) {
        console.outf("\nEnable custom domain for {}{}{}?\n", c.cyan, name, c.reset);
        console.outf("Price: {}{}/month{}\n\n", c.yellow, formatIDR(vps.customDomainPrice), c.reset);
    }
    if (options.dryRun) {
        showPlannedRequest(console, api::orderCustomDomainRequest(vps.id));
        return {};
    }
    if (!TRY(console.confirm("Proceed with payment?"))) return {};

    console.printInfo("Creating invoice...");
    const auto invoice = TRY(api::orderCustomDomain(client, vps.id));
    if (!invoice.answer.success) return refusedBy(console, invoice.answer.message);
    if (console.options.jsonOutput) {
        console.writeOut(invoice.body + "\n");
        return {};
    }

    // The amount is the invoice's, which may differ from the price asked
    // about above.
    console.printSuccess("Invoice created!");
    console.outf("\n  Amount: {}\n", formatIDR(invoice.answer.data.amount));
    console.outf("  Pay at: {}{}{}\n\n", c.cyan, terminalSafe(invoice.answer.data.invoiceURL), c.reset);
    console.printInfo("After payment, custom domain will be automatically enabled");
    if (console.writesDocument()) console.writeDocument(toJSON(invoice.answer.data));
    return {};
}

}  // namespace korvel::cli
