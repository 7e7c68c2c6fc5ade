// Credits, top-ups, upgrades and subscription extensions.
#include <algorithm>
#include <charconv>

#include "body.hpp"
#include "calendar.hpp"
#include "envelope.hpp"
#include "ledger.hpp"
#include "pricing.hpp"
#include "provisioning.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

// Upper bound for a top-up amount; an amount of exactly this value is still accepted, one above it
// gets a 400.
constexpr std::int64_t maximumTopup = 100000000;
// Page size used by the transaction list when the request has no "limit" query member.
constexpr std::int64_t defaultPageSize = 25;
// Cap on the page size: a "limit" of 500 yields pages of 100, and the answer reports 100 as its
// limit.
constexpr std::int64_t largestPageSize = 100;

// Upgrades and extensions paid from credits are refused outright when the
// balance falls short; nothing is charged or changed.
ApiResponse insufficientBalance(const Service& service, std::int64_t needed) {
    // Answers with status 200 and success false, giving both balances in the message, e.g. a
    // balance of 20000 against a need of 50000 reads "Balance Rp 20000 does not cover Rp 50000".
    return {200, writeJSON(Json{{"success", false},
                                {"error", "Insufficient balance"},
                                {"message", "Balance Rp " + std::to_string(balanceOf(service.state)) +
                                                " does not cover Rp " + std::to_string(needed)}})};
}

// The target resources asked for; RAM here is in whole GB while the VPS record keeps it in MB.
struct Upgrade {
    std::string vpsID;
    std::int64_t vcpu = 0, ramGB = 0, storage = 0, bandwidth = 0;
};

// Needs a non-empty string "vps_id" and integer "vcpu", "ram", "storage" and "bandwidth", checked
// in that order, so the first bad member's error is the one returned; upgradeVPS turns any error
// into a 400.
Result<Upgrade> readUpgrade(const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return std::unexpected(body.error());
    Upgrade upgrade;
    auto id = requiredString(*body, "vps_id");
    if (!id) return std::unexpected(id.error());
    upgrade.vpsID = *id;
    // Each key is paired with a pointer to its member, so one requiredInt check fills all four
    // fields.
    for (auto [key, value] : {std::pair{"vcpu", &upgrade.vcpu}, std::pair{"ram", &upgrade.ramGB},
                              std::pair{"storage", &upgrade.storage}, std::pair{"bandwidth", &upgrade.bandwidth}}) {
        auto number = requiredInt(*body, key);
        if (!number) return std::unexpected(number.error());
        *value = *number;
    }
    // An absent or non-string pay_method reads as empty text and is refused like any other value.
    if (stringOr(*body, "pay_method") != "credits") return fail("pay_method must be \"credits\"");
    return upgrade;
}

// RAM travels in whole GB, so a VPS of 1536 MB asked for "1" keeps its
// 1536 MB; only a larger number of GB changes it.
ApiResponse upgradeVPS(Service& service, const ApiRequest& request) {
    auto upgrade = readUpgrade(request);
    if (!upgrade) return failure(400, upgrade.error().text());
    // The pointer leads into the stored state, so the writes below change the record in place.
    Json* vps = findVPS(service.state, upgrade->vpsID);
    if (!vps) return failure(404, "VPS not found");
    // Its end state would be a passing one.
    if (inTransition(service, upgrade->vpsID)) return failure(409, "VPS is busy: " + stringOr(*vps, "status"));
    // The largest plan the service sells, as for new orders.
    if (upgrade->vcpu > 32 || upgrade->ramGB > 64 || upgrade->storage > 1000 || upgrade->bandwidth > 1000) {
        return failure(400, "the largest plan is 32 vCPU, 64 GB of RAM, 1000 GB of storage and 1000 Mbps");
    }

    // Current values are read leniently, so a record missing one counts it as 0; "ram" is in MB.
    const std::int64_t vcpu = intOr(*vps, "vcpu"), ramMB = intOr(*vps, "ram"), storage = intOr(*vps, "storage"),
                       bandwidth = intOr(*vps, "bandwidth");
    // RAM is compared in GB by integer division: 1536 MB gives 1, so asking for 1 passes as no
    // change rather than a downgrade.
    if (upgrade->vcpu < vcpu || upgrade->ramGB < ramMB / 1024 || upgrade->storage < storage ||
        upgrade->bandwidth < bandwidth) {
        return failure(400, "downgrade is not allowed");
    }
    // Asking for 2 GB on 1536 MB gives 2048 MB; asking for 1 keeps 1536.
    const std::int64_t newRamMB = upgrade->ramGB > ramMB / 1024 ? upgrade->ramGB * 1024 : ramMB;
    // A request equal in every resource to the current VPS is refused, after RAM is mapped as
    // above.
    if (upgrade->vcpu == vcpu && newRamMB == ramMB && upgrade->storage == storage && upgrade->bandwidth == bandwidth) {
        return failure(400, "no upgrade specified: new values must be higher than current");
    }
    const std::int64_t newPrice = monthlyPrice(upgrade->vcpu, newRamMB, upgrade->storage, upgrade->bandwidth);
    // The charge is the rise in monthly price, raised to minimumUpgradeCharge when the rise is
    // smaller.
    const std::int64_t charge =
        std::max(newPrice - monthlyPrice(vcpu, ramMB, storage, bandwidth), minimumUpgradeCharge);
    // The balance is checked before anything is spent or written, so a refusal leaves the state
    // unchanged.
    if (balanceOf(service.state) < charge) return insufficientBalance(service, charge);

    // Paid at once: the invoice it answers with is a receipt, as the real
    // service's is, and korvel must not take it for a bill.
    const std::string invoice = newInvoiceID();
    // Credits are spent under the new invoice ID first; the resource fields and price are written
    // afterwards.
    spendCredits(service.state, charge, "Upgrade " + stringOr(*vps, "name"), invoice);
    (*vps)["vcpu"] = upgrade->vcpu;
    (*vps)["ram"] = newRamMB;
    (*vps)["storage"] = upgrade->storage;
    (*vps)["bandwidth"] = upgrade->bandwidth;
    (*vps)["price"] = newPrice;
    // The VPS takes its new resources over a while and is then as it was.
    beginTransition(service, *vps, "UPGRADING", stringOr(*vps, "status"), service.transitionTime);
    // "price" in the answer is the amount charged, not the VPS's new monthly price.
    return answerData(Json{{"price", charge}, {"invoice_url", invoiceURL(invoice)}}, "VPS upgraded");
}

// Validates the body, then takes the months times the monthly price from credits, moves the expiry
// forward and brings a suspended VPS back stopped.
ApiResponse extendSubscription(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "vps_id");
    if (!id) return failure(400, id.error().text());
    auto months = requiredInt(*body, "billing_period");
    // A missing, non-integer or unlisted period all give this one message.
    if (!months || (*months != 1 && *months != 3 && *months != 6 && *months != 12)) {
        return failure(400, "billing_period must be 1, 3, 6 or 12");
    }
    if (stringOr(*body, "pay_method") != "credits") return failure(400, "pay_method must be \"credits\"");
    Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");

    // The stored monthly price is used; when it is absent or 0 the price is computed from the
    // record's resources, with RAM in MB as stored.
    std::int64_t monthly = intOr(*vps, "price");
    if (monthly == 0) {
        monthly = monthlyPrice(intOr(*vps, "vcpu"), intOr(*vps, "ram"), intOr(*vps, "storage"), intOr(*vps, "bandwidth"));
    }
    // A monthly price of 150000 over 3 months gives a total of 450000.
    const std::int64_t total = monthly * *months;
    if (balanceOf(service.state) < total) return insufficientBalance(service, total);

    // A single month reads "1 month"; any longer period reads e.g. "3 months".
    const std::string label = std::to_string(*months) + (*months > 1 ? " months" : " month");
    const std::string invoice = newInvoiceID();
    spendCredits(service.state, total, "Renewal " + stringOr(*vps, "name") + " (" + label + ")", invoice);
    // The new expiry is stored on the VPS and returned as "new_expiry".
    const std::string newExpiry = extendExpiry(stringOr(*vps, "expired_at"), static_cast<int>(*months));
    (*vps)["expired_at"] = newExpiry;
    // A VPS suspended for lapsed payment comes back stopped once paid.
    if (stringOr(*vps, "status") == "Suspended" || stringOr(*vps, "status") == "SUSPENDED") (*vps)["status"] = "STOPPED";
    return answerData(Json{{"price", total}, {"invoice_url", invoiceURL(invoice)}, {"new_expiry", newExpiry}},
                      "Subscription extended");
}

// Wraps balanceSummary of the state in the success envelope; the request is not read.
ApiResponse creditBalance(Service& service, const ApiRequest&) {
    return answerData(balanceSummary(service.state));
}

// A positive integer query member, or the fallback when it is absent.
Result<std::int64_t> positiveQuery(const ApiRequest& request, const std::string& name, std::int64_t fallback) {
    const auto it = request.query.find(name);
    // An absent member yields the fallback, while one present but empty fails the parse below.
    if (it == request.query.end()) return fallback;
    std::int64_t value = 0;
    const char* end = it->second.data() + it->second.size();
    const auto [stop, ec] = std::from_chars(it->second.data(), end, value);
    // Text with trailing characters such as "2x", zero, negatives and values beyond int64 are all
    // refused.
    if (ec != std::errc{} || stop != end || value < 1) return fail(name + " must be a positive integer");
    return value;
}

ApiResponse creditTransactions(Service& service, const ApiRequest& request) {
    // Pages count from 1.
    auto page = positiveQuery(request, "page", 1);
    if (!page) return failure(400, page.error().text());
    auto limit = positiveQuery(request, "limit", defaultPageSize);
    if (!limit) return failure(400, limit.error().text());
    const std::int64_t size = std::min(*limit, largestPageSize);

    const auto& all = service.state.transactions;
    const auto total = static_cast<std::int64_t>(all.size());
    Json slice = Json::array();
    // This guard keeps the product page * size small enough to compute; e.g. with 60 transactions
    // and size 25, pages 1 to 3 pass and page 3 holds the last 10, while page 4 gives an empty
    // list.
    if (*page <= total / size + 1) {
        // Copies entries from index (page-1)*size up to, but not including, the smaller of
        // page*size and the total.
        for (std::int64_t i = (*page - 1) * size; i < std::min(total, *page * size); ++i) slice.push_back(all[i]);
    }
    // "total" counts all transactions, not just this page.
    return answerData(Json{{"transactions", slice}, {"total", total}, {"page", *page}, {"limit", size}});
}

// The credits arrive when the invoice is paid, outside the sandbox; the
// balance does not change here.
ApiResponse topup(Service&, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto amount = requiredInt(*body, "amount");
    if (!amount) return failure(400, amount.error().text());
    // minimumTopup is declared in an included header; amounts below it are refused with this
    // message.
    if (*amount < minimumTopup) return failure(400, "minimum topup is Rp 50.000");
    if (*amount > maximumTopup) return failure(400, "maximum topup is Rp 100.000.000");
    // A fresh invoice ID is returned, but nothing records it, unlike the add-on invoices kept in
    // the domain routes.
    const std::string invoice = newInvoiceID();
    return answerData(Json{{"invoice_url", invoiceURL(invoice)}, {"invoice_id", invoice}, {"amount", *amount}},
                      "Topup invoice created");
}

}  // namespace

// All five routes need a bearer token.
void addBillingRoutes(Router& router) {
    router.add("POST", "/vps/upgrade", Access::Bearer, upgradeVPS);
    router.add("POST", "/bills/extend-subscription", Access::Bearer, extendSubscription);
    router.add("GET", "/credits/balance", Access::Bearer, creditBalance);
    router.add("GET", "/credits/transactions", Access::Bearer, creditTransactions);
    router.add("POST", "/credits/topup", Access::Bearer, topup);
}

}  // namespace korvel::sandbox
