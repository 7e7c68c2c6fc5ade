// `korvel domain add <vps-name> <domain>`: attaches a domain and shows the
// DNS records it needs.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "common/json_fields.hpp"
#include "cli/commands/domain/lines.hpp"
#include "cli/vps_lookup.hpp"

namespace korvel::cli {

Parsed<DomainAddOptions> parseDomainAdd(std::span<const std::string> words) {
    // It changes something, so a help flag anywhere asks for the help.
    if (anyHelpFlag(words)) return helpWanted();
    if (words.size() < 2) {
        return std::unexpected(
            UsageError{"Usage: korvel domain add <vps-name> <domain>", Error("missing VPS name or domain")});
    }
    return DomainAddOptions{words[0], words[1]};
}

// The domain is sent as typed; the service is the judge of what it accepts.
Status runDomainAdd(const DomainAddOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& name = options.vpsName;
    api::Client client = TRY(clientFor(console, kDomainChangeNeeds));
    const api::VPS vps = TRY(findVPSByName(client, name));

    if (vps.customDomainEnabled != 1) {
        console.printError("Custom domain is not enabled for {}", name);
        printNotEnabledHint(console, name, "first");
        return fail("custom domain not enabled");
    }

    console.printInfo("Adding domain {}...", options.domain);
    const auto added = TRY(api::addDomain(client, vps.id, options.domain));
    if (!added.answer.success) return refusedBy(console, added.answer.message);
    if (console.options.jsonOutput) {
        console.writeOut(added.body + "\n");
        return {};
    }

    console.printSuccess("Domain added!");
    console.outf("\n{}Configure these DNS records:{}\n\n", c.bold, c.reset);
    for (const api::DNSRecord& record : added.answer.data.dnsRecords) {
        printRecordHead(console, record);
        console.outf("          → {}\n", recordText(record, "value"));
        console.outf("          {}{}{}\n\n", c.yellow, recordText(record, "description"), c.reset);
    }
    console.outf("After configuring DNS, run: {}korvel domain verify {}{}\n\n", c.cyan, options.domain, c.reset);
    if (console.writesDocument()) console.writeDocument(toJSON(added.answer.data));
    return {};
}

}  // namespace korvel::cli
