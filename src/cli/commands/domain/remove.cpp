// `korvel domain remove <domain>` (or `rm`): detaches a domain.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "common/json_fields.hpp"
#include "cli/commands/domain/lines.hpp"

namespace korvel::cli {

Parsed<DomainRemoveOptions> parseDomainRemove(std::span<const std::string> words) {
    // It changes something, so a help flag anywhere asks for the help.
    if (anyHelpFlag(words)) return helpWanted();
    if (words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain remove <domain>", Error("missing domain")});
    }
    return DomainRemoveOptions{words[0]};
}

// Nothing is sent before the user agrees. There is no JSON form: --json
// prints the same lines.
Status runDomainRemove(const DomainRemoveOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& domain = options.domain;
    api::Client client = TRY(clientFor(console, kDomainChangeNeeds));

    if (console.willAsk()) console.outf("\nRemove domain {}{}{}?\n\n", c.cyan, domain, c.reset);
    if (!TRY(console.confirm("Are you sure?"))) return {};

    console.printInfo("Removing domain {}...", domain);
    const api::DomainRemoveResponse removed = TRY(api::removeDomain(client, domain));
    if (!removed.success) return refusedBy(console, removed.message);
    console.printSuccess("Domain removed successfully");
    if (console.writesDocument()) console.writeDocument(toJSON(removed));
    return {};
}

}  // namespace korvel::cli
