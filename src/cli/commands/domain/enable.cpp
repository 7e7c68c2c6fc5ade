// `korvel domain enable <vps-name>`: the invoice of the custom-domain add-on.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "common/json_fields.hpp"
#include "cli/commands/domain/lines.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {

Parsed<DomainEnableOptions> parseDomainEnable(std::span<const std::string> words) {
    // It changes something, so a help flag anywhere asks for the help.
    if (anyHelpFlag(words)) return helpWanted();
    if (words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain enable <vps-name>", Error("missing VPS name")});
    }
    return DomainEnableOptions{words[0]};
}

Status runDomainEnable(const DomainEnableOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& name = options.vpsName;
    api::Client client = TRY(clientFor(console, kDomainChangeNeeds));
    const api::VPS vps = TRY(findVPSByName(client, name));

    if (vps.customDomainEnabled == 1) {
        console.printSuccess("Custom domain is already enabled for {}", name);
        return {};
    }
    if (console.willAsk()) {
        console.outf("\nEnable custom domain for {}{}{}?\n", c.cyan, name, c.reset);
        console.outf("Price: {}{}/month{}\n\n", c.yellow, formatIDR(vps.customDomainPrice), c.reset);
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
