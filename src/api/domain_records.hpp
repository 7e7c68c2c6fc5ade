#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "api/records.hpp"

namespace korvel::api {

// The answers about the custom-domain add-on of a VPS and its domains.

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

// decode() fails these on the first value of a wrong type: a number among a
// DNS record's texts fails the whole answer.
using AddonResponse = Response<AddonInvoice, kData | kMessage>;
using DomainListResponse = Response<std::vector<DomainEntry>>;
using DomainAddResponse = Response<AddedDomain, kData | kMessage>;
using DomainVerifyResponse = Response<VerifiedDomain>;
using DomainRemoveResponse = Response<NoData, kMessage>;

}  // namespace korvel::api
