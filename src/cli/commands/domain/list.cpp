// `korvel domain list <vps-name>`: the domains attached to a VPS.
#include "api/domains.hpp"
#include "cli/commands/domain/domain.hpp"
#include "cli/commands/domain/lines.hpp"
#include "cli/format.hpp"
#include "cli/list_view.hpp"
#include "cli/vps_lookup.hpp"
#include "common/json_fields.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// The rules are 60 wide: the DOMAIN and STATUS columns with their separating blanks take 44 of
// them, and the rest is left for CREATED.
constexpr std::size_t kRuleWidth = 60;
constexpr std::size_t kDomainColumn = 30;
constexpr std::size_t kStatusColumn = 12;

// Only "active" and "failed" get their own colours; any other status, an empty one included, shows
// in yellow.
const char* domainStatusColor(const std::string& status, const Palette& c) {
    if (status == "active") return c.green;
    if (status == "failed") return c.red;
    return c.yellow;
}

// These are the fields the list view options let a user pick and filter rows by.
constexpr std::string_view kDomainKeys[] = {"id", "domain", "status", "created_at"};
constexpr ListFields kDomainFields{kDomainKeys};

const OptionList<DomainListOptions>& listOptions() {
    // Built once on first use and kept, so parsing and the help text read the same list.
    static const OptionList<DomainListOptions> list = listViewOptions(&DomainListOptions::view, kDomainFields);
    return list;
}

// One object per entry, in the same order, so position i in the array is entries[i]; selectRows
// hands back those positions and pickRows relies on that.
Document domainsDocument(const std::vector<api::DomainEntry>& entries) {
    Document rows = Document::array();
    for (const api::DomainEntry& entry : entries) rows.push_back(toJSON(entry));
    return rows;
}

void printDomains(Console& console, const std::string& name, const std::vector<api::DomainEntry>& entries) {
    const Palette& c = console.palette();
    console.outf("\n{}Custom Domains for {}{}\n", c.bold, name, c.reset);
    console.writeOut(rule(kRuleWidth));
    if (entries.empty()) {
        console.printInfo("No custom domains configured");
        console.outf("\nAdd a domain with: {}korvel domain add {} <domain>{}\n", c.cyan, name, c.reset);
        return;
    }
    // The header uses the row widths so its titles sit over their columns.
    console.outf("{} {} {}\n", padRight("DOMAIN", kDomainColumn), padRight("STATUS", kStatusColumn), "CREATED");
    console.writeOut(rule(kRuleWidth));
    // The colour codes stand outside the padding so the column stays aligned.
    for (const api::DomainEntry& entry : entries) {
        console.outf("{} {}{}{} {}\n", padRight(terminalSafe(entry.domain), kDomainColumn),
                     domainStatusColor(entry.status, c),
                     padRight(terminalSafe(entry.status), kStatusColumn), c.reset, formatDate(entry.createdAt));
    }
    console.writeOut("\n");
}

}  // namespace

// A listing changes nothing, so a help flag is just a word here: it may be
// the name. The options follow the name.
Parsed<DomainListOptions> parseDomainList(std::span<const std::string> words) {
    // Only empty words fail here; any first word becomes the name, even one that starts with
    // dashes.
    if (words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel domain list <vps-name>", Error("missing VPS name")});
    }
    DomainListOptions options{words[0]};
    // The scan starts after the name, and with HelpFlags::AreWords a later help flag is read as a
    // plain word and not as a request for help.
    const OptionScan scan = readOptions(words.subspan(1), listOptions(), options, HelpFlags::AreWords);
    return parsedFrom(scan, std::move(options));
}

std::vector<OptionInfo> domainListOptionInfo() {
    return infoOf(listOptions());
}

Status runDomainList(const DomainListOptions& options, Console& console) {
    const std::string& name = options.vpsName;
    api::Client client = TRY(clientFor(console, kDomainNeeds));
    const api::VPS vps = TRY(findVPSByName(client, name));

    // Not an error: the answer to "which domains?" is that there can be none
    // yet, with or without --json; as a document, an empty list.
    if (vps.customDomainEnabled != 1) {
        console.printWarn("Custom domain is not enabled for {}", name);
        printNotEnabledHint(console, name, "to activate");
        // With no add-on there are no domains, so the document is an empty array and not an error.
        if (console.writesDocument()) console.writeDocument(Document::array());
        return {};
    }

    auto listed = TRY(api::listDomains(client, vps.id));
    // --json prints the service's body as it came, so the view's row selection never applies to
    // it.
    if (console.options.jsonOutput) {
        console.writeOut(listed.body + "\n");
        return {};
    }
    std::vector<api::DomainEntry>& entries = listed.answer.data;
    // The rows are chosen on their document form and then mapped back, so the table and the
    // document both show the same kept entries.
    if (options.view.narrows()) {
        const std::vector<std::size_t> kept = selectRows(domainsDocument(entries), options.view);
        entries = pickRows(std::move(entries), kept);
    }
    // Each form is built lazily; writeList calls only the builder for the form it writes.
    writeList(console, [&] { return domainsDocument(entries); }, options.view.table,
              [&] { printDomains(console, name, entries); });
    return {};
}

}  // namespace korvel::cli
