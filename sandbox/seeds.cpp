// The demo account: something of every kind the client must show, in the
// shapes and formats a real account accumulates over time.
#include "state.hpp"

namespace korvel::sandbox {
namespace {

// The web-prod VPS's id, reused as vps_id of every seeded domain so that all three domains belong
// to that one VPS.
constexpr const char* webProdID = "3f2a9c1e-5b7d-4e8a-9c21-0d6b7e4f1a01";

// Builds one VPS record in the service's field names. Every record gets the same region and a
// custom_domain_price of 10000, equal to defaultCustomDomainPrice, while custom_domain_enabled
// takes 0 or 1.
Json vpsRecord(const char* id, const char* name, const char* displayName, const char* status, int vcpu,
               int ram, int storage, const char* storageType, int bandwidth, int price, const char* expiredAt,
               const char* node, const char* publicIP, const char* localIP, const char* domain,
               int customDomainEnabled) {
    return Json{{"id", id},
                {"name", name},
                {"display_name", displayName},
                {"status", status},
                {"vcpu", vcpu},
                {"ram", ram},
                {"storage", storage},
                {"storage_type", storageType},
                {"bandwidth", bandwidth},
                {"price", price},
                {"expired_at", expiredAt},
                {"region", "ID-BANTEN-02"},
                {"node", node},
                {"ipv4_public", publicIP},
                {"ipv4_local", localIP},
                {"domain", domain},
                {"custom_domain_enabled", customDomainEnabled},
                {"custom_domain_price", 10000}};
}

// Five VPS that differ where a client must cope: status spelt RUNNING, STOPPED, running and
// Suspended; expiry as a Z timestamp, bare date, space-separated time, fractional seconds and zone
// offset; an empty display name, node, public address or domain.
Json demoVPS() {
    // Stored prices agree with monthlyPrice. For web-prod, 2 × 20000 + 2 × 5000 + 20 × 1000 + 1 ×
    // 20000 = 90000. For legacy-api, 40000 + 20000 + 50000 + 4 × 20000 = 190000.
    return Json::array({
        vpsRecord(webProdID, "web-prod", "Web Production", "RUNNING", 2, 2048, 20, "NVMe", 40, 90000,
                  "2027-03-01T10:00:00Z", "bnt-node-03", "203.0.113.24", "10.20.0.11", "web-prod.korvel.app", 1),
        vpsRecord("8b1d4f60-2c3e-4a7b-b5d9-6e0f1c2a3b02", "db-staging", "", "STOPPED", 1, 1024, 10, "SSD", 20,
                  35000, "2027-01-20", "bnt-node-01", "", "10.20.0.12", "", 0),
        vpsRecord("c47e2a19-9d0b-4f3c-8e6a-1b2c3d4e5f03", "devbox", "Dev Box", "running", 1, 512, 5, "SSD", 20,
                  30000, "2026-12-20 08:30:00", "", "203.0.113.57", "10.20.0.13", "devbox.korvel.app", 0),
        vpsRecord("5a9f3b7c-1e2d-4c6b-a8f0-7d3e2b1c0a04", "legacy-api", "Legacy API", "Suspended", 2, 4096, 50,
                  "HDD", 100, 190000, "2026-11-30T23:59:59.000000Z", "bnt-node-02", "203.0.113.90",
                  "10.20.0.14", "legacy-api.korvel.app", 0),
        // A multi-byte name, an expiry with a zone offset, and no stored
        // price so the client falls back to its own formula.
        vpsRecord("e2c8d6a4-7f1b-4d5e-9a3c-2b4f6e8d0c05", "kafé-menü", "Kafé Menü — Bandung ☕", "RUNNING", 1, 1024,
                  10, "NVMe", 20, 0, "2027-02-10T10:00:00+07:00", "bnt-node-03", "203.0.113.61",
                  "10.20.0.15", "kafe-menu.korvel.app", 0),
    });
}

// Three domains of web-prod, one in each status (active, pending, failed) with a matching
// ssl_status. The failed one's created_at uses a space and carries no zone.
Json demoDomains() {
    return Json::array({
        Json{{"id", 1}, {"vps_id", webProdID}, {"domain", "shop.example.com"}, {"status", "active"},
             {"ssl_status", "active"}, {"created_at", "2026-09-12T08:00:00Z"}},
        Json{{"id", 2}, {"vps_id", webProdID}, {"domain", "www.shop.example.com"}, {"status", "pending"},
             {"ssl_status", "pending"}, {"created_at", "2026-12-10T14:30:00Z"}},
        Json{{"id", 3}, {"vps_id", webProdID}, {"domain", "old-shop.example.net"}, {"status", "failed"},
             {"ssl_status", "failed"}, {"created_at", "2026-05-02 09:00:00"}},
    });
}

// In every seeded entry amount is unsigned. type gives the direction, and balance_after is the
// balance once the entry is applied.
Json transaction(int id, const char* type, int amount, int balanceAfter, const char* description,
                 const char* reference, const char* createdAt) {
    return Json{{"id", id},
                {"type", type},
                {"amount", amount},
                {"balance_after", balanceAfter},
                {"description", description},
                {"reference", reference},
                {"created_at", createdAt}};
}

// Newest first; the running balance ends at the account's balance.
Json demoTransactions() {
    // Read from the bottom up: 500000, −90000 → 410000, +15000 → 425000, and so on to −30000 →
    // 250000, the balance demoSeed sets. Editing any entry means recomputing every newer
    // balance_after.
    return Json::array({
        transaction(10, "spend", 30000, 250000, "VPS devbox (1 month)", "ORD-20261201-0042", "2026-12-01T09:00:00Z"),
        transaction(9, "topup", 50000, 280000, "Top up via QRIS", "INV-20261102-0007", "2026-11-02T13:45:10Z"),
        transaction(8, "spend", 190000, 230000, "VPS legacy-api (1 month)", "ORD-20261005-0031",
                    "2026-10-05T07:20:00Z"),
        transaction(7, "topup", 100000, 420000, "Top up via bank transfer (BCA Virtual Account)",
                    "INV-20260901-0003", "2026-09-01 10:00:00"),
        transaction(6, "refund", 20000, 320000, "Refund: upgrade cancelled", "ORD-20260728-0019",
                    "2026-08-01T11:30:00Z"),
        transaction(5, "spend", 35000, 300000, "VPS db-staging (1 month)", "ORD-20260710-0012",
                    "2026-07-10T08:00:00Z"),
        transaction(4, "spend", 90000, 335000, "Renewal web-prod", "ORD-20260702-0010", "2026-07-02T08:00:00Z"),
        transaction(3, "commission", 15000, 425000, "Referral commission", "REF-0001", "2026-06-15T16:05:00Z"),
        transaction(2, "spend", 90000, 410000, "VPS web-prod (1 month)", "ORD-20260602-0002",
                    "2026-06-02T09:12:00Z"),
        transaction(1, "topup", 500000, 500000, "Top up via QRIS", "INV-20260601-0001", "2026-06-01T09:00:00Z"),
    });
}

// Shared by demoSeed and emptySeed, so both get id 1 and the same e-mail and differ only in
// balance.
Json demoAccount(std::int64_t balance) {
    return Json{{"id", 1}, {"email", "demo@korvel.test"}, {"role", "user"}, {"balance", balance}};
}

}  // namespace

// Fills every collection, and sets a balance of 250000 that matches the newest transaction's
// balance_after.
AccountState demoSeed() {
    AccountState state;
    state.account = demoAccount(250000);
    state.vps = demoVPS();
    state.containers = Json::array({Json{{"id", "ctr-7a41"},
                                         {"name", "redis-cache"},
                                         {"container_type", "redis"},
                                         {"status", "running"},
                                         {"plan", "starter"},
                                         {"expires_at", "2027-02-01T00:00:00Z"}}});
    // One ACTIVE deployment and one FAILED deployment whose branch, url and expires_at are empty
    // strings rather than absent.
    state.deployments = Json::array({
        Json{{"id", "app-19c2"},
             {"name", "landing-page"},
             {"status", "ACTIVE"},
             {"repo_url", "https://github.com/demo/landing-page"},
             {"branch", "main"},
             {"url", "https://landing-page.korvel.app"},
             {"expires_at", "2027-01-15T12:00:00Z"}},
        Json{{"id", "app-2b70"},
             {"name", "api-docs"},
             {"status", "FAILED"},
             {"repo_url", "https://github.com/demo/api-docs"},
             {"branch", ""},
             {"url", ""},
             {"expires_at", ""}},
    });
    state.transactions = demoTransactions();
    state.domains = demoDomains();
    return state;
}

// A second account, for trying several profiles side by side: another
// e-mail, another balance, and a VPS no demo account has.
AccountState teamSeed() {
    // Sets only the account, one VPS and one transaction. Containers, deployments and domains stay
    // as AccountState leaves them.
    AccountState state;
    state.account = Json{{"id", 2}, {"email", "team@korvel.test"}, {"role", "user"}, {"balance", 1200000}};
    // 280000 follows monthlyPrice: 4 × 20000 + 8 × 5000 + 80 × 1000 + ((100 − 20) / 20) × 20000.
    state.vps = Json::array({vpsRecord("7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e02", "ci-runner", "CI Runner", "RUNNING", 4,
                                       8192, 80, "NVMe", 100, 280000, "2027-03-01T00:00:00Z", "bnt-node-05",
                                       "203.0.113.50", "10.20.0.40", "ci-runner.korvel.app", 0)});
    // The single top-up equals the balance of 1200000, so the ledger is consistent.
    state.transactions = Json::array({transaction(1, "topup", 1200000, 1200000, "Top up via bank transfer",
                                                  "INV-20261115-0001", "2026-11-15T08:00:00Z")});
    return state;
}

// Only the account is set, with a zero balance. Every other field keeps AccountState's default.
AccountState emptySeed() {
    AccountState state;
    state.account = demoAccount(0);
    return state;
}

}  // namespace korvel::sandbox
