// The custom-domain add-on and the domains attached to a VPS.
#include <algorithm>
#include <cctype>

#include "body.hpp"
#include "calendar.hpp"
#include "envelope.hpp"
#include "ids.hpp"
#include "ledger.hpp"
#include "pricing.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

bool addonEnabled(const Json& vps) {
    return intOr(vps, "custom_domain_enabled") == 1;
}

// Letters, digits and hyphens in dot-separated labels, at least two labels.
bool plausibleDomain(const std::string& domain) {
    if (domain.size() > 253 || domain.find('.') == std::string::npos) return false;
    std::size_t labelLength = 0;
    char previous = '.';
    for (const char c : domain) {
        if (c == '.') {
            if (labelLength == 0 || previous == '-') return false;
            labelLength = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && labelLength > 0)) {
            if (++labelLength > 63) return false;
        } else {
            return false;
        }
        previous = c;
    }
    return labelLength > 0 && previous != '-';
}

Json* findDomain(AccountState& state, const std::string& domain) {
    for (auto& d : state.domains) {
        if (stringOr(d, "domain") == domain) return &d;
    }
    return nullptr;
}

Json dnsRecords(const std::string& domain, const Json& vps, bool withDescriptions) {
    const std::string address = stringOr(vps, "ipv4_public", "203.0.113.10");
    Json a = {{"type", "A"}, {"name", domain}, {"value", address.empty() ? "203.0.113.10" : address}};
    Json txt = {{"type", "TXT"}, {"name", "_korvel-verify." + domain}, {"value", "korvel-verify=" + idText(vps["id"])}};
    if (withDescriptions) {
        a["description"] = "Points the domain at the VPS";
        txt["description"] = "Proves that you own the domain";
    }
    return Json::array({a, txt});
}

// The add-on is always bought through an invoice; the service turns it on
// after payment.
ApiResponse enableAddon(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "vps_id");
    if (!id) return failure(400, id.error().text());
    Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");
    if (addonEnabled(*vps)) return refusal("Custom domain is already enabled for this VPS");
    std::int64_t price = intOr(*vps, "custom_domain_price");
    if (price <= 0) price = defaultCustomDomainPrice;
    return answerData(Json{{"invoice_url", invoiceURL(newInvoiceID())}, {"amount", price}},
                      "Pay the invoice to enable custom domains");
}

ApiResponse listDomains(Service& service, const ApiRequest& request) {
    const auto id = request.query.find("vps_id");
    if (id == request.query.end() || id->second.empty()) return failure(400, "vps_id is required");
    if (!findVPS(service.state, id->second)) return failure(404, "VPS not found");
    Json list = Json::array();
    for (const auto& d : service.state.domains) {
        if (stringOr(d, "vps_id") == id->second) list.push_back(d);
    }
    return answerData(list);
}

ApiResponse addDomain(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "vps_id");
    if (!id) return failure(400, id.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");
    if (!addonEnabled(*vps)) return failure(400, "custom domain is not enabled for this VPS");
    if (!plausibleDomain(*domain)) return failure(400, "invalid domain: " + *domain);
    if (findDomain(service.state, *domain)) return failure(409, "domain " + *domain + " is already in use");

    std::int64_t nextID = 1;
    for (const auto& d : service.state.domains) nextID = std::max(nextID, intOr(d, "id") + 1);
    service.state.domains.push_back(Json{{"id", nextID},
                                         {"vps_id", *id},
                                         {"domain", *domain},
                                         {"status", "pending"},
                                         {"ssl_status", "pending"},
                                         {"created_at", nowISO()}});
    return answerData(Json{{"domain", *domain},
                           {"status", "pending"},
                           {"dns_records", dnsRecords(*domain, *vps, true)},
                           {"instructions", "Create the DNS records, then verify the domain"}},
                      "Domain added");
}

// A pending domain passes verification (the sandbox assumes the records
// were made); a failed one stays failed.
ApiResponse verifyDomain(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    Json* entry = findDomain(service.state, *domain);
    if (!entry) return failure(404, "domain not found");
    if (stringOr(*entry, "status") == "pending") {
        (*entry)["status"] = "active";
        (*entry)["ssl_status"] = "active";
    }
    const bool active = stringOr(*entry, "status") == "active";
    Json data = {{"domain", *domain}, {"status", (*entry)["status"]}, {"ssl_status", stringOr(*entry, "ssl_status")}};
    Json* vps = findVPS(service.state, stringOr(*entry, "vps_id"));
    data["dns_records"] = active || !vps ? Json::array() : dnsRecords(*domain, *vps, false);
    Json answer = {{"success", active}};
    if (!active) answer["message"] = "DNS records not found yet";
    answer["data"] = std::move(data);
    return {200, writeJSON(answer)};
}

ApiResponse removeDomain(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    auto& list = service.state.domains;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Json& d) { return stringOr(d, "domain") == *domain; });
    if (it == list.end()) return failure(404, "domain not found");
    list.erase(it);
    return answerMessage("Domain removed");
}

}  // namespace

void addDomainRoutes(Router& router) {
    router.add("POST", "/vps/addon/custom-domain", Access::Bearer, enableAddon);
    router.add("GET", "/vps/domains/list", Access::Bearer, listDomains);
    router.add("POST", "/vps/domains/add", Access::Bearer, addDomain);
    router.add("POST", "/vps/domains/verify", Access::Bearer, verifyDomain);
    router.add("POST", "/vps/domains/remove", Access::Bearer, removeDomain);
}

}  // namespace korvel::sandbox
