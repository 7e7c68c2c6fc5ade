#pragma once

// The domain command family: the paid custom-domain add-on of a VPS and the
// domains attached to it.
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

// Every domain command logs in and traces its requests with --verbose.
inline constexpr ClientNeeds kDomainNeeds{.login = true, .trace = true};
inline constexpr ClientNeeds kDomainChangeNeeds{.login = true, .trace = true, .changes = true};

struct DomainEnableOptions {
    std::string vpsName;
    bool dryRun = false;
};

struct DomainListOptions {
    std::string vpsName;
    ListView view;
};

struct DomainAddOptions {
    std::string vpsName;
    std::string domain;
};

struct DomainVerifyOptions {
    std::string domain;
};

struct DomainRemoveOptions {
    std::string domain;
};

using DomainOptions =
    std::variant<DomainEnableOptions, DomainListOptions, DomainAddOptions, DomainVerifyOptions, DomainRemoveOptions>;

// The subcommand word and its arguments, taken verbatim; arguments beyond
// those a subcommand needs are ignored. A help flag after any subcommand
// but the listing asks for the help, and so does the bare word.
Parsed<DomainOptions> parseDomain(const Args& args);
Status runDomain(const DomainOptions& options, Console& console);
std::vector<HelpSection> domainHelp();

// Each subcommand's reading of the words after its own.
Parsed<DomainEnableOptions> parseDomainEnable(std::span<const std::string> words);
std::vector<OptionInfo> domainEnableOptionInfo();
Parsed<DomainListOptions> parseDomainList(std::span<const std::string> words);
std::vector<OptionInfo> domainListOptionInfo();
Parsed<DomainAddOptions> parseDomainAdd(std::span<const std::string> words);
Parsed<DomainVerifyOptions> parseDomainVerify(std::span<const std::string> words);
Parsed<DomainRemoveOptions> parseDomainRemove(std::span<const std::string> words);

Status runDomainEnable(const DomainEnableOptions& options, Console& console);
Status runDomainList(const DomainListOptions& options, Console& console);
Status runDomainAdd(const DomainAddOptions& options, Console& console);
Status runDomainVerify(const DomainVerifyOptions& options, Console& console);
Status runDomainRemove(const DomainRemoveOptions& options, Console& console);

}  // namespace korvel::cli
