// The domain family's routing and help page; each subcommand lives in a
// file of its own beside this one.
#include "cli/commands/domain/domain.hpp"

namespace korvel::cli {
namespace {

// The `template` keyword is required because `widened` is a member template of a dependent type.
// Each subcommand's parse result becomes the family's DomainOptions in this way.
template <typename SubcommandOptions>
Parsed<DomainOptions> asDomainOptions(Parsed<SubcommandOptions> parsed) {
    return std::move(parsed).template widened<DomainOptions>();
}

}  // namespace

// A bare `korvel domain` only asks for the help page.
Parsed<DomainOptions> parseDomain(const Args& args) {
    // The bare word has nothing to do but show the help page.
    if (args.empty()) return helpWanted();
    const std::string& sub = args.front();
    const auto words = std::span(args).subspan(1);
    if (sub == "enable") return asDomainOptions(parseDomainEnable(words));
    // "ls" and "rm" are aliases. Of the five subcommands, only add, verify and remove are passed
    // through withStrayOptions, with the same words their parsers read.
    if (sub == "list" || sub == "ls") return asDomainOptions(parseDomainList(words));
    if (sub == "add") return asDomainOptions(withStrayOptions(parseDomainAdd(words), words));
    if (sub == "verify") return asDomainOptions(withStrayOptions(parseDomainVerify(words), words));
    if (sub == "remove" || sub == "rm") return asDomainOptions(withStrayOptions(parseDomainRemove(words), words));
    // Any other word is refused by name, e.g. `korvel domain show`.
    return refuseSubcommand("domain", sub);
}

// std::visit calls the overload for the alternative that DomainOptions holds. The Visitor keeps a
// reference to the console, and each overload passes it on to the subcommand's run function. If a
// new alternative is added without an overload here, the call no longer compiles.
Status runDomain(const DomainOptions& options, Console& console) {
    struct Visitor {
        Console& console;
        Status operator()(const DomainEnableOptions& o) const { return runDomainEnable(o, console); }
        Status operator()(const DomainListOptions& o) const { return runDomainList(o, console); }
        Status operator()(const DomainAddOptions& o) const { return runDomainAdd(o, console); }
        Status operator()(const DomainVerifyOptions& o) const { return runDomainVerify(o, console); }
        Status operator()(const DomainRemoveOptions& o) const { return runDomainRemove(o, console); }
    };
    return std::visit(Visitor{console}, options);
}

// "+10K/month" is fixed wording; the charge itself is the one the enable
// command shows from the service.
std::vector<HelpSection> domainHelp() {
    // Only enable and list have option sections; add, verify and remove show none.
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
        {"ENABLE OPTIONS", optionLines(domainEnableOptionInfo(), 25)},
        {"LIST OPTIONS", optionLines(domainListOptionInfo(), 25)},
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
