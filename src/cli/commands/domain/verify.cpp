// `korvel domain verify <domain>`: whether a domain's DNS is in place yet.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "common/json_fields.hpp"
#include "cli/commands/domain/lines.hpp"
#include "common/text.hpp"

namespace korvel::cli {

Parsed<DomainVerifyOptions> parseDomainVerify(std::span<const std::string> words) {
    // It changes something, so a help flag anywhere asks for the help.
    if (anyHelpFlag(words)) return helpWanted();
    if (words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain verify <domain>", Error("missing domain")});
    }
    return DomainVerifyOptions{words[0]};
}

// A verification that has not gone through yet is a normal state of a new
// domain, not a failure: whatever the service says, the exit status is 0.
Status runDomainVerify(const DomainVerifyOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& domain = options.domain;
    api::Client client = TRY(clientFor(console, kDomainNeeds));

    console.printInfo("Verifying domain {}...", domain);
    const auto verified = TRY(api::verifyDomain(client, domain));
    if (console.options.jsonOutput) {
        console.writeOut(verified.body + "\n");
        return {};
    }

    // Verified or not yet, what the service says of the domain is the
    // document.
    if (console.writesDocument()) console.writeDocument(toJSON(verified.answer.data));
    const api::VerifiedDomain& data = verified.answer.data;
    if (verified.answer.success && data.status == "active") {
        console.printSuccess("Domain {} is verified and active!", domain);
        return {};
    }
    console.printWarn("Domain verification in progress");
    console.outf("\n  Domain: {}\n", terminalSafe(data.domain));
    console.outf("  Status: {}\n", terminalSafe(data.status));
    console.outf("  SSL:    {}\n\n", terminalSafe(data.sslStatus));
    if (!data.dnsRecords.empty()) {
        console.outf("{}Ensure these DNS records are configured:{}\n\n", c.bold, c.reset);
        for (const api::DNSRecord& record : data.dnsRecords) {
            printRecordHead(console, record);
            console.outf("          → {}\n\n", recordText(record, "value"));
        }
    }
    console.printInfo("DNS propagation can take up to 24 hours. Try again later.");
    return {};
}

}  // namespace korvel::cli
