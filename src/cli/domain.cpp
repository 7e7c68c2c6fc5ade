// The domain command family: the paid custom-domain add-on of a VPS and the
// domains attached to it.
#include "cli/domain.hpp"

#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "cli/format.hpp"
#include "cli/vps_lookup.hpp"
#include "common/json_decode.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// Width of the rules drawn under the list's heading and column header.
constexpr std::size_t kRuleWidth = 60;
// DOMAIN column width in bytes; STATUS and the record type below use the same padding.
constexpr std::size_t kDomainColumn = 30;
constexpr std::size_t kStatusColumn = 12;
// The record type column, so "A" is printed as "A" plus five spaces before the name.
constexpr std::size_t kRecordTypeColumn = 6;

// Builds a usage error that holds two texts: the usage line shown to the user and the shorter
// error returned.
std::unexpected<UsageError> missingArgument(std::string usage, std::string error) {
    return std::unexpected(UsageError{std::move(usage), Error(std::move(error))});
}

// Every domain command traces its requests with --verbose.
Result<api::Client> domainClient(Console& console) {
    api::Client client = TRY(api::newAuthenticatedClient());
    // With --verbose the client traces its requests. The sink passes each trace line to standard
    // error through writeTrace.
    client.verbose = console.options.verboseOutput;
    client.traceSink = console.traceSink();
    return client;
}

// The service's own words, on the red line and as the returned error alike;
// never a format string, so "100% used" arrives as sent.
Status refusedBy(Console& console, const std::string& message) {
    // The message goes in as an argument, so printError shows it through shownArg, made
    // terminal-safe. The returned error keeps the raw text.
    console.printError("{}", message);
    return fail(message);
}

// As terminalSafe shows it: the records are only ever printed.
std::string recordText(const DNSRecord& record, const std::string& key) {
    // A missing key gives an empty text. A record without "description", for example, prints an
    // empty yellow line.
    const auto found = record.find(key);
    return found == record.end() ? std::string() : terminalSafe(found->second);
}

// The type is padded inside the colour, so names line up after it.
void printRecordHead(Console& console, const DNSRecord& record) {
    const Palette& c = console.palette();
    console.outf("  {}{}{}  {}\n", c.cyan, padRight(recordText(record, "type"), kRecordTypeColumn), c.reset,
                 recordText(record, "name"));
}

const char* domainStatusColor(const std::string& status, const Palette& c) {
    // Any other status, such as a pending one, is shown in yellow.
    if (status == "active") return c.green;
    if (status == "failed") return c.red;
    return c.yellow;
}

void printNotEnabledHint(Console& console, const std::string& name, std::string_view ending) {
    const Palette& c = console.palette();
    // `ending` finishes the sentence: "to activate" for the listing, "first" when adding.
    console.outf("\nRun '{}korvel domain enable {}{}' {}\n", c.cyan, name, c.reset, ending);
}

Status domainEnable(Console& console, const std::string& name) {
    const Palette& c = console.palette();
    api::Client client = TRY(domainClient(console));
    const api::VPS vps = TRY(findVPSByName(client, name));

    // Only a value of exactly 1 counts as enabled. The success line is printed and nothing is
    // sent.
    if (vps.customDomainEnabled == 1) {
        console.printSuccess("Custom domain is already enabled for {}", name);
        return {};
    }
    // With --yes the price and the question are both skipped and the payment goes ahead.
    if (!console.options.assumeYes) {
        console.outf("\nEnable custom domain for {}{}{}?\n", c.cyan, name, c.reset);
        console.outf("Price: {}{}/month{}\n\n", c.yellow, formatIDR(vps.customDomainPrice), c.reset);
        // confirmPrompt accepts only "y" in any case. Anything else cancels; the command still
        // succeeds and nothing is sent.
        if (!console.confirmPrompt("Proceed with payment?")) {
            console.printInfo("Cancelled");
            return {};
        }
    }

    console.printInfo("Creating invoice...");
    auto body = client.post("/vps/addon/custom-domain", nlohmann::json{{"vps_id", vps.id}});
    if (!body) return failWrap("failed to enable custom domain", body.error());
    // A body that does not decode is a parse failure. One that decodes with success false is a
    // refusal, handled on the next line.
    auto answer = decodeAddonResponse(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    // On a refusal, the service's message is shown on the red line and returned as the error, even
    // under --json.
    if (!answer->success) return refusedBy(console, answer->message);
    if (console.options.jsonOutput) {
        // Under --json the service's body is echoed as received, not re-encoded, but only after it
        // decoded and reported success.
        console.writeOut(*body + "\n");
        return {};
    }

    // The amount is the invoice's, which may differ from the price asked
    // about above.
    console.printSuccess("Invoice created!");
    console.outf("\n  Amount: {}\n", formatIDR(answer->data.amount));
    // The invoice URL comes from the service and outf does not escape arguments, so terminalSafe
    // is applied here.
    console.outf("  Pay at: {}{}{}\n\n", c.cyan, terminalSafe(answer->data.invoiceURL), c.reset);
    console.printInfo("After payment, custom domain will be automatically enabled");
    return {};
}

Status domainList(Console& console, const std::string& name) {
    const Palette& c = console.palette();
    api::Client client = TRY(domainClient(console));
    const api::VPS vps = TRY(findVPSByName(client, name));

    // Not an error: the answer to "which domains?" is that there can be none
    // yet, with or without --json.
    if (vps.customDomainEnabled != 1) {
        console.printWarn("Custom domain is not enabled for {}", name);
        printNotEnabledHint(console, name, "to activate");
        return {};
    }

    // The identifier comes from the service, but it still goes in escaped:
    // an "&" or "#" in it must not add a parameter or cut the query short.
    auto body = client.get("/vps/domains/list?vps_id=" + api::queryEscape(vps.id));
    if (!body) return failWrap("failed to list domains", body.error());
    auto answer = decodeDomainListResponse(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    // Decoding happens before this, so a malformed body fails even under --json.
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
        return {};
    }

    console.outf("\n{}Custom Domains for {}{}\n", c.bold, name, c.reset);
    console.writeOut(rule(kRuleWidth));
    // An empty list is reported and the add command is suggested. The column header is not printed
    // in this case.
    if (answer->data.empty()) {
        console.printInfo("No custom domains configured");
        console.outf("\nAdd a domain with: {}korvel domain add {} <domain>{}\n", c.cyan, name, c.reset);
        return {};
    }
    console.outf("{} {} {}\n", padRight("DOMAIN", kDomainColumn), padRight("STATUS", kStatusColumn), "CREATED");
    console.writeOut(rule(kRuleWidth));
    // The colour codes stand outside the padding so the column stays aligned.
    for (const DomainEntry& entry : answer->data) {
        // The status colour is chosen from the raw status, while the printed text is escaped. For
        // example, "active" prints green and padded to 12 bytes.
        console.outf("{} {}{}{} {}\n", padRight(terminalSafe(entry.domain), kDomainColumn),
                     domainStatusColor(entry.status, c),
                     padRight(terminalSafe(entry.status), kStatusColumn), c.reset, formatDate(entry.createdAt));
    }
    console.writeOut("\n");
    return {};
}

// The domain is sent as typed; the service is the judge of what it accepts.
Status domainAdd(Console& console, const std::string& name, const std::string& domain) {
    const Palette& c = console.palette();
    api::Client client = TRY(domainClient(console));
    const api::VPS vps = TRY(findVPSByName(client, name));

    // Unlike the listing, adding to a VPS without the add-on is an error: the hint is printed and
    // a failure returned.
    if (vps.customDomainEnabled != 1) {
        console.printError("Custom domain is not enabled for {}", name);
        printNotEnabledHint(console, name, "first");
        return fail("custom domain not enabled");
    }

    // printInfo passes the typed domain through shownArg, so it is shown terminal-safe.
    console.printInfo("Adding domain {}...", domain);
    auto body = client.post("/vps/domains/add", nlohmann::json{{"vps_id", vps.id}, {"domain", domain}});
    if (!body) return failWrap("failed to add domain", body.error());
    auto answer = decodeDomainAddResponse(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    if (!answer->success) return refusedBy(console, answer->message);
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
        return {};
    }

    console.printSuccess("Domain added!");
    console.outf("\n{}Configure these DNS records:{}\n\n", c.bold, c.reset);
    // Each record prints its type and name, then its value, then its description in yellow.
    for (const DNSRecord& record : answer->data.dnsRecords) {
        printRecordHead(console, record);
        console.outf("          → {}\n", recordText(record, "value"));
        console.outf("          {}{}{}\n\n", c.yellow, recordText(record, "description"), c.reset);
    }
    console.outf("After configuring DNS, run: {}korvel domain verify {}{}\n\n", c.cyan, domain, c.reset);
    return {};
}

// A verification that has not gone through yet is a normal state of a new
// domain, not a failure: whatever the service says, the exit status is 0.
Status domainVerify(Console& console, const std::string& domain) {
    const Palette& c = console.palette();
    // Verification looks up no VPS. Only the domain is sent.
    api::Client client = TRY(domainClient(console));

    console.printInfo("Verifying domain {}...", domain);
    auto body = client.post("/vps/domains/verify", nlohmann::json{{"domain", domain}});
    if (!body) return failWrap("failed to verify domain", body.error());
    auto answer = decodeDomainVerifyResponse(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
        return {};
    }

    const VerifiedDomain& data = answer->data;
    // Success needs both the success flag and the "active" status. A refused verification, or one
    // still pending, takes the in-progress branch below, and the service's message is not shown.
    if (answer->success && data.status == "active") {
        console.printSuccess("Domain {} is verified and active!", domain);
        return {};
    }
    console.printWarn("Domain verification in progress");
    console.outf("\n  Domain: {}\n", terminalSafe(data.domain));
    console.outf("  Status: {}\n", terminalSafe(data.status));
    console.outf("  SSL:    {}\n\n", terminalSafe(data.sslStatus));
    // The reminder of records appears only when the service sent some.
    if (!data.dnsRecords.empty()) {
        console.outf("{}Ensure these DNS records are configured:{}\n\n", c.bold, c.reset);
        for (const DNSRecord& record : data.dnsRecords) {
            printRecordHead(console, record);
            console.outf("          → {}\n\n", recordText(record, "value"));
        }
    }
    console.printInfo("DNS propagation can take up to 24 hours. Try again later.");
    return {};
}

// Nothing is sent before the user agrees. There is no JSON form: --json
// prints the same lines.
Status domainRemove(Console& console, const std::string& domain) {
    const Palette& c = console.palette();
    api::Client client = TRY(domainClient(console));

    // As with enable, --yes skips the question. A no prints "Cancelled" and returns success before
    // any request.
    if (!console.options.assumeYes) {
        console.outf("\nRemove domain {}{}{}?\n\n", c.cyan, domain, c.reset);
        if (!console.confirmPrompt("Are you sure?")) {
            console.printInfo("Cancelled");
            return {};
        }
    }

    console.printInfo("Removing domain {}...", domain);
    auto body = client.post("/vps/domains/remove", nlohmann::json{{"domain", domain}});
    if (!body) return failWrap("failed to remove domain", body.error());
    auto answer = decodeDomainRemoveResponse(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    // A refusal shows the service's words and returns them as the error.
    if (!answer->success) return refusedBy(console, answer->message);
    console.printSuccess("Domain removed successfully");
    return {};
}

}  // namespace

Parsed<DomainOptions> parseDomain(const Args& args) {
    // With no words, sub is empty and falls through to the unknown-subcommand error with an empty
    // name. runDomainCommand shows the help page before this can happen.
    const std::string sub = args.empty() ? std::string() : args.front();
    // Whether the subcommand word is followed by at least `count` arguments.
    const auto given = [&](std::size_t count) { return args.size() > count; };
    // Every subcommand but the listing changes something, so a help flag
    // among its words asks for the help instead.
    const bool changes = sub == "enable" || sub == "add" || sub == "verify" || sub == "remove" || sub == "rm";
    // A help flag anywhere after the subcommand word wins. "remove app.example.com --help" shows
    // the help and removes nothing.
    if (changes && anyHelpFlag(std::span(args).subspan(1))) return helpWanted();

    if (sub == "enable") {
        if (!given(1)) return missingArgument("Usage: korvel domain enable <vps-name>", "missing VPS name");
        // Words beyond the ones a subcommand needs are ignored here and in the cases below.
        return DomainEnableOptions{args[1]};
    }
    if (sub == "list" || sub == "ls") {
        if (!given(1)) return missingArgument("Usage: korvel domain list <vps-name>", "missing VPS name");
        return DomainListOptions{args[1]};
    }
    if (sub == "add") {
        // add needs both a VPS name and a domain. One word alone gets the combined usage message.
        if (!given(2)) {
            return missingArgument("Usage: korvel domain add <vps-name> <domain>", "missing VPS name or domain");
        }
        return DomainAddOptions{args[1], args[2]};
    }
    if (sub == "verify") {
        if (!given(1)) return missingArgument("Usage: korvel domain verify <domain>", "missing domain");
        return DomainVerifyOptions{args[1]};
    }
    if (sub == "remove" || sub == "rm") {
        if (!given(1)) return missingArgument("Usage: korvel domain remove <domain>", "missing domain");
        return DomainRemoveOptions{args[1]};
    }
    return std::unexpected(UsageError{"Unknown domain subcommand: " + sub, Error("unknown subcommand: " + sub)});
}

Status runDomain(const DomainOptions& options, Console& console) {
    // std::visit needs an operator() for every alternative of DomainOptions, so a new alternative
    // without one here fails to compile.
    struct Visitor {
        Console& console;
        Status operator()(const DomainEnableOptions& o) const { return domainEnable(console, o.vpsName); }
        Status operator()(const DomainListOptions& o) const { return domainList(console, o.vpsName); }
        Status operator()(const DomainAddOptions& o) const { return domainAdd(console, o.vpsName, o.domain); }
        Status operator()(const DomainVerifyOptions& o) const { return domainVerify(console, o.domain); }
        Status operator()(const DomainRemoveOptions& o) const { return domainRemove(console, o.domain); }
    };
    return std::visit(Visitor{console}, options);
}

Status runDomainCommand(const Command& self, const Args& args, Console& console) {
    // A bare "korvel domain" prints the help page and succeeds rather than failing with a usage
    // error.
    if (args.empty()) {
        printHelpPage(console, self.helpPage());
        return {};
    }
    return parseThenRun<parseDomain, runDomain>(self, args, console);
}

Result<AddonResponse> decodeAddonResponse(std::string_view body) {
    // Each decoder pairs a response type with its label and leaves the work to decodeRecord.
    return decodeRecord<AddonResponse>(body, "cmd.AddonResponse");
}

Result<DomainListResponse> decodeDomainListResponse(std::string_view body) {
    return decodeRecord<DomainListResponse>(body, "cmd.DomainListResponse");
}

Result<DomainAddResponse> decodeDomainAddResponse(std::string_view body) {
    return decodeRecord<DomainAddResponse>(body, "cmd.DomainAddResponse");
}

Result<DomainVerifyResponse> decodeDomainVerifyResponse(std::string_view body) {
    return decodeRecord<DomainVerifyResponse>(body, "cmd.DomainVerifyResponse");
}

Result<DomainRemoveResponse> decodeDomainRemoveResponse(std::string_view body) {
    return decodeRecord<DomainRemoveResponse>(body, "cmd.DomainRemoveResponse");
}

// "+10K/month" is fixed wording; the charge itself is the one the enable
// command shows from the service.
std::vector<HelpSection> domainHelp() {
    // The price in the usage line is fixed text. The enable command shows the service's actual
    // price before asking.
    return {
        {"USAGE",
         "    korvel domain enable <vps-name>           Enable custom domain (+10K/month)\n"
         "    korvel domain list <vps-name>             List custom domains\n"
         "    korvel domain add <vps-name> <domain>     Add a custom domain\n"
         "    korvel domain verify <domain>             Verify domain DNS configuration\n"
         "    korvel domain remove <domain>             Remove a custom domain\n"},
        {"DESCRIPTION",
         "    Manage custom domains for your VPS. First enable the custom domain\n"
         "    addon, then add and verify your domains.\n"},
        {"EXAMPLES",
         "    korvel domain enable MyVM                 # Enable custom domain feature\n"
         "    korvel domain add MyVM app.example.com    # Add a domain\n"
         "    korvel domain verify app.example.com      # Verify DNS is configured\n"
         "    korvel domain list MyVM                   # List all domains\n"
         "    korvel domain remove app.example.com      # Remove a domain\n"},
        {"WORKFLOW",
         "    1. Enable custom domain: korvel domain enable <vps>\n"
         "    2. Pay the invoice\n"
         "    3. Add your domain: korvel domain add <vps> <domain>\n"
         "    4. Configure DNS records as shown\n"
         "    5. Verify: korvel domain verify <domain>\n"},
    };
}

}  // namespace korvel::cli
