#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "api/records.hpp"
#include "cli/command_table.hpp"

namespace korvel::cli {

struct DomainEnableOptions {
    std::string vpsName;
};

struct DomainListOptions {
    std::string vpsName;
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
// but the listing asks for the help. The bare word is answered with the
// help page before this is reached (runDomainCommand).
Parsed<DomainOptions> parseDomain(const Args& args);
Status runDomain(const DomainOptions& options, Console& console);

// The table's runner: the help page when no subcommand is given, else parse
// and run.
Status runDomainCommand(const Command& self, const Args& args, Console& console);

std::vector<HelpSection> domainHelp();

// A DNS record the user must create: "type", "name", "value" and, when
// adding, "description". Every member is text; a missing one reads empty.
using DNSRecord = std::map<std::string, std::string>;

struct AddonInvoice {
    std::string invoiceURL;
    std::int64_t amount = 0;

    static constexpr auto fields() {
        return std::tuple{field("invoice_url", &AddonInvoice::invoiceURL), field("amount", &AddonInvoice::amount)};
    }
};

struct DomainEntry {
    std::int64_t id = 0;
    std::string domain;
    std::string status;
    std::string createdAt;

    static constexpr auto fields() {
        return std::tuple{field("id", &DomainEntry::id), field("domain", &DomainEntry::domain),
                          field("status", &DomainEntry::status), field("created_at", &DomainEntry::createdAt)};
    }
};

struct AddedDomain {
    std::string domain;
    std::string status;
    std::vector<DNSRecord> dnsRecords;
    std::string instructions;

    static constexpr auto fields() {
        return std::tuple{field("domain", &AddedDomain::domain), field("status", &AddedDomain::status),
                          field("dns_records", &AddedDomain::dnsRecords),
                          field("instructions", &AddedDomain::instructions)};
    }
};

struct VerifiedDomain {
    std::string domain;
    std::string status;
    std::string sslStatus;
    std::vector<DNSRecord> dnsRecords;

    static constexpr auto fields() {
        return std::tuple{field("domain", &VerifiedDomain::domain), field("status", &VerifiedDomain::status),
                          field("ssl_status", &VerifiedDomain::sslStatus),
                          field("dns_records", &VerifiedDomain::dnsRecords)};
    }
};

using AddonResponse = api::Response<AddonInvoice, api::kData | api::kMessage>;
using DomainListResponse = api::Response<std::vector<DomainEntry>>;
using DomainAddResponse = api::Response<AddedDomain, api::kData | api::kMessage>;
using DomainVerifyResponse = api::Response<VerifiedDomain>;
using DomainRemoveResponse = api::Response<api::NoData, api::kMessage>;

// Decoders of the domain answers, failing on the first value of a wrong
// type (a number among a DNS record's texts fails the whole answer).
Result<AddonResponse> decodeAddonResponse(std::string_view body);
Result<DomainListResponse> decodeDomainListResponse(std::string_view body);
Result<DomainAddResponse> decodeDomainAddResponse(std::string_view body);
Result<DomainVerifyResponse> decodeDomainVerifyResponse(std::string_view body);
Result<DomainRemoveResponse> decodeDomainRemoveResponse(std::string_view body);

}  // namespace korvel::cli
