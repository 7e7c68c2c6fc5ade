// The custom-domain add-on and the domains attached to a VPS.
#include <algorithm>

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
    // Only the integer 1 counts as enabled; a missing member or any other type or value is off.
    return intOr(vps, "custom_domain_enabled") == 1;
}

// Lower-case letters, digits and hyphens in dot-separated labels, at least
// two labels, no trailing dot: the one spelling the service stores, so a
// domain is found again by exactly the text it was added with.
bool plausibleDomain(const std::string& domain) {
    // Names over 253 characters or without a dot fail before the per-character scan.
    if (domain.size() > 253 || domain.find('.') == std::string::npos) return false;
    std::size_t labelLength = 0;
    char previous = '.';
    for (const char c : domain) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c == '.') {
            // An empty label or one ending in a hyphen ends the name as invalid: "a..com" and
            // "a-.com" both fail here.
            if (labelLength == 0 || previous == '-') return false;
            labelLength = 0;
        } else if (letterOrDigit || (c == '-' && labelLength > 0)) {
            // Labels longer than 63 characters are refused.
            if (++labelLength > 63) return false;
        } else {
            // Upper-case letters and any other character fail, so "Example.com" is refused.
            return false;
        }
        previous = c;
    }
    // A trailing dot leaves the label length at 0 and fails, as in "a.com.".
    return labelLength > 0 && previous != '-';
}

// Finds a domain by exact text across every VPS and returns a pointer into the stored list.
Json* findDomain(AccountState& state, const std::string& domain) {
    for (auto& d : state.domains) {
        if (stringOr(d, "domain") == domain) return &d;
    }
    return nullptr;
}

Json dnsRecords(const std::string& domain, const Json& vps, bool withDescriptions) {
    const std::string address = stringOr(vps, "ipv4_public", "203.0.113.10");
    Json a = {{"type", "A"}, {"name", domain}, {"value", address.empty() ? "203.0.113.10" : address}};
    // The TXT record sits under "_korvel-verify." plus the domain and carries the VPS ID, string
    // or number alike, through idText.
    Json txt = {{"type", "TXT"}, {"name", "_korvel-verify." + domain}, {"value", "korvel-verify=" + idText(vps["id"])}};
    // The descriptions go only into the answer for a newly added domain, not into the records
    // verify returns.
    if (withDescriptions) {
        a["description"] = "Points the domain at the VPS";
        txt["description"] = "Proves that you own the domain";
    }
    return Json::array({a, txt});
}

// The add-on is always bought through an invoice; the service turns it on
// once the invoice is paid (here: through the control route below).
ApiResponse enableAddon(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "vps_id");
    if (!id) return failure(400, id.error().text());
    Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");
    // An add-on already on gives a 200 refusal, not an HTTP error.
    if (addonEnabled(*vps)) return refusal("Custom domain is already enabled for this VPS");
    std::int64_t price = intOr(*vps, "custom_domain_price");
    // A missing or non-positive stored price falls back to defaultCustomDomainPrice.
    if (price <= 0) price = defaultCustomDomainPrice;
    const std::string invoice = newInvoiceID();
    // The invoice is remembered against the VPS so payAddonInvoice can turn the add-on on later.
    service.addonInvoices[invoice] = *id;
    return answerData(Json{{"invoice_url", invoiceURL(invoice)}, {"invoice_id", invoice}, {"amount", price}},
                      "Pay the invoice to enable custom domains");
}

ApiResponse listDomains(Service& service, const ApiRequest& request) {
    const auto id = request.query.find("vps_id");
    // The VPS is taken from the query, and an empty value counts as missing.
    if (id == request.query.end() || id->second.empty()) return failure(400, "vps_id is required");
    if (!findVPS(service.state, id->second)) return failure(404, "VPS not found");
    Json list = Json::array();
    for (const auto& d : service.state.domains) {
        // Domains are matched to the VPS by exact string comparison of vps_id.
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
    // A domain may belong to only one VPS at a time, whichever VPS holds it.
    if (findDomain(service.state, *domain)) return failure(409, "domain " + *domain + " is already in use");

    std::int64_t nextID = 1;
    // The new ID is one past the highest ID present: IDs 1, 2 and 5 give 6, and an empty list
    // gives 1.
    for (const auto& d : service.state.domains) nextID = std::max(nextID, intOr(d, "id") + 1);
    // New domains start pending in both status and SSL, with the current time as created_at.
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

// A pending domain passes verification unless a test marked its records
// as missing ("dns_ready": false); a failed one stays failed.
ApiResponse verifyDomain(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    Json* entry = findDomain(service.state, *domain);
    if (!entry) return failure(404, "domain not found");
    // Records count as ready unless dns_ready is present and exactly false.
    const bool dnsReady = !entry->contains("dns_ready") || (*entry)["dns_ready"] != false;
    // Only a pending domain can become active; other statuses are left as they are.
    if (stringOr(*entry, "status") == "pending" && dnsReady) {
        (*entry)["status"] = "active";
        (*entry)["ssl_status"] = "active";
    }
    const std::string status = stringOr(*entry, "status");
    Json data = {{"domain", *domain}, {"status", status}, {"ssl_status", stringOr(*entry, "ssl_status")}};
    Json* vps = findVPS(service.state, stringOr(*entry, "vps_id"));
    // DNS records are returned only while the domain is not active and its VPS still exists.
    data["dns_records"] = status == "active" || !vps ? Json::array() : dnsRecords(*domain, *vps, false);
    const bool failed = status == "failed";
    // A failed domain answers success false with status 200; every other status answers success
    // true.
    Json answer = {{"success", !failed}};
    if (failed) answer["message"] = "DNS records not found";
    answer["data"] = std::move(data);
    return {200, writeJSON(answer)};
}

ApiResponse removeDomain(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    auto& list = service.state.domains;
    // The domain is found by name alone, whichever VPS holds it.
    const auto it = std::find_if(list.begin(), list.end(), [&](const Json& d) { return stringOr(d, "domain") == *domain; });
    if (it == list.end()) return failure(404, "domain not found");
    list.erase(it);
    return answerMessage("Domain removed");
}

// Stands in for the user paying an add-on invoice in the browser.
ApiResponse payAddonInvoice(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto invoice = requiredString(*body, "invoice_id");
    if (!invoice) return failure(400, invoice.error().text());
    const auto open = service.addonInvoices.find(*invoice);
    if (open == service.addonInvoices.end()) return failure(404, "no open add-on invoice " + *invoice);
    Json* vps = findVPS(service.state, open->second);
    // The invoice is erased before the VPS is checked, so paying it twice gives 404 on the second
    // call.
    service.addonInvoices.erase(open);
    if (!vps) return failure(404, "VPS not found");
    (*vps)["custom_domain_enabled"] = 1;
    return answerMessage("invoice paid, custom domain enabled");
}

// Puts a domain into the state a test needs: "status" (pending, active,
// failed or anything else), optionally "ssl_status" (else it follows the
// status) and "dns_ready" (false keeps a pending domain pending when it is
// verified).
ApiResponse setDomainStatus(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto domain = requiredString(*body, "domain");
    if (!domain) return failure(400, domain.error().text());
    auto status = requiredString(*body, "status");
    if (!status) return failure(400, status.error().text());
    Json* entry = findDomain(service.state, *domain);
    if (!entry) return failure(404, "domain not found");
    (*entry)["status"] = *status;
    (*entry)["ssl_status"] = stringOr(*body, "ssl_status", *status);
    // dns_ready is changed only when the body gives it.
    if (const auto ready = body->find("dns_ready"); ready != body->end()) {
        if (!ready->is_boolean()) return failure(400, "dns_ready must be true or false");
        (*entry)["dns_ready"] = *ready;
    }
    return answerMessage("domain updated");
}

}  // namespace

// The five API routes need a bearer token; the two /__sandbox/ routes let tests pay invoices and
// set domain states without one.
void addDomainRoutes(Router& router) {
    router.add("POST", "/vps/addon/custom-domain", Access::Bearer, enableAddon);
    router.add("GET", "/vps/domains/list", Access::Bearer, listDomains);
    router.add("POST", "/vps/domains/add", Access::Bearer, addDomain);
    router.add("POST", "/vps/domains/verify", Access::Bearer, verifyDomain);
    router.add("POST", "/vps/domains/remove", Access::Bearer, removeDomain);
    router.add("POST", "/__sandbox/addon/pay", Access::Open, payAddonInvoice);
    router.add("POST", "/__sandbox/domains/status", Access::Open, setDomainStatus);
}

}  // namespace korvel::sandbox
