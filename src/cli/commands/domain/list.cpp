// `korvel domain list <vps-name>`: the domains attached to a VPS.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "cli/commands/domain/lines.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

constexpr std::size_t kRuleWidth = 60;
constexpr std::size_t kDomainColumn = 30;
constexpr std::size_t kStatusColumn = 12;

const char* domainStatusColor(const std::string& status, const Palette& c) {
    if (status == "active") return c.green;
    if (status == "failed") return c.red;
    return c.yellow;
}

}  // namespace

// A listing changes nothing, so a help flag is just a word here: it may be
// the name.
Parsed<DomainListOptions> parseDomainList(std::span<const std::string> words) {
    if (words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain list <vps-name>", Error("missing VPS name")});
    }
    return DomainListOptions{words[0]};
}

Status runDomainList(const DomainListOptions& options, Console& console) {
    const Palette& c = console.palette();
    const std::string& name = options.vpsName;
    api::Client client = TRY(clientFor(console, kDomainNeeds));
    const api::VPS vps = TRY(findVPSByName(client, name));

    // Not an error: the answer to "which domains?" is that there can be none
    // yet, with or without --json.
    if (vps.customDomainEnabled != 1) {
        console.printWarn("Custom domain is not enabled for {}", name);
        printNotEnabledHint(console, name, "to activate");
        return {};
    }

    const auto listed = TRY(api::listDomains(client, vps.id));
    if (console.options.jsonOutput) {
        console.writeOut(listed.body + "\n");
        return {};
    }

    console.outf("\n{}Custom Domains for {}{}\n", c.bold, name, c.reset);
    console.writeOut(rule(kRuleWidth));
    if (listed.answer.data.empty()) {
        console.printInfo("No custom domains configured");
        console.outf("\nAdd a domain with: {}korvel domain add {} <domain>{}\n", c.cyan, name, c.reset);
        return {};
    }
    console.outf("{} {} {}\n", padRight("DOMAIN", kDomainColumn), padRight("STATUS", kStatusColumn), "CREATED");
    console.writeOut(rule(kRuleWidth));
    // The colour codes stand outside the padding so the column stays aligned.
    for (const api::DomainEntry& entry : listed.answer.data) {
        console.outf("{} {}{}{} {}\n", padRight(terminalSafe(entry.domain), kDomainColumn),
                     domainStatusColor(entry.status, c),
                     padRight(terminalSafe(entry.status), kStatusColumn), c.reset, formatDate(entry.createdAt));
    }
    console.writeOut("\n");
    return {};
}

}  // namespace korvel::cli
