// Service lists, power actions, deletion and new orders.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include "body.hpp"
#include "calendar.hpp"
#include "envelope.hpp"
#include "ids.hpp"
#include "ledger.hpp"
#include "pricing.hpp"
#include "provisioning.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

// Statuses are matched in any letter case; each char goes through unsigned char first, because
// std::toupper needs a value an unsigned char can hold.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Answers the stored VPS list as it stands, passing statuses such as STARTING or CREATING
// included.
ApiResponse listVPS(Service& service, const ApiRequest&) {
    return answerData(service.state.vps);
}

// Unlike the VPS list and deployments, containers are wrapped under a "containers" key.
ApiResponse listContainers(Service& service, const ApiRequest&) {
    return answerData(Json{{"containers", service.state.containers}});
}

ApiResponse listDeployments(Service& service, const ApiRequest&) {
    return answerData(service.state.deployments);
}

// Checks run in a fixed order: body, id and action give 400, a missing VPS 404, and a VPS state
// that forbids the action gives a refusal. A valid start on a STOPPED VPS shows STARTING until
// transitionTime passes, then RUNNING.
ApiResponse powerAction(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "id");
    if (!id) return failure(400, id.error().text());
    auto action = requiredString(*body, "action");
    if (!action) return failure(400, action.error().text());
    if (*action != "start" && *action != "stop") return failure(400, "unknown action: " + *action);

    Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");
    // Compared upper-cased, so a stored "running" still counts as RUNNING.
    const std::string status = upper(stringOr(*vps, "status"));
    if (status == "SUSPENDED") return refusal("VPS is suspended. Extend the subscription to resume it");
    if (status == "CREATING") return refusal("VPS is still being created");
    // Checked after CREATING, so a VPS being created gets its own message; any other change under
    // way reports its passing status, e.g. "VPS is busy: STOPPING".
    if (inTransition(service, *id)) return refusal("VPS is busy: " + status);
    const std::string target = *action == "start" ? "RUNNING" : "STOPPED";
    if (status == target) return refusal(*action == "start" ? "VPS is already running" : "VPS is already stopped");
    // The end given here can still be replaced by a scripted end for this VPS's name.
    beginTransition(service, *vps, *action == "start" ? "STARTING" : "STOPPING", target, service.transitionTime);
    return answerMessage("VPS " + *action + " initiated");
}

// The id comes from the query string, not a body; removeVPS also drops the VPS's domains, pending
// transition and shells.
ApiResponse deleteVPS(Service& service, const ApiRequest& request) {
    const auto id = request.query.find("id");
    if (id == request.query.end() || id->second.empty()) return failure(400, "id is required");
    if (!findVPS(service.state, id->second)) return failure(404, "VPS not found");
    removeVPS(service, id->second);
    return answerMessage("VPS deleted");
}

struct OrderRequest {
    std::string name, image, region;
    std::int64_t cpu = 0, ram = 0, storage = 0, bandwidth = 0;
};

// Name is required, while image and region fall back to defaults. The first field that fails stops
// the read, so its error is the one reported.
Result<OrderRequest> readOrder(const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return std::unexpected(body.error());
    OrderRequest order;
    auto name = requiredString(*body, "name");
    if (!name) return std::unexpected(name.error());
    order.name = *name;
    order.image = stringOr(*body, "image", "ubuntu");
    order.region = stringOr(*body, "region", "ID-BANTEN-02");
    struct Limit {
        const char* key;
        std::int64_t* value;
        std::int64_t low, high;
    };
    // Each Limit points into `order`, so one loop checks and fills all four fields; bounds are
    // inclusive, e.g. ram 256 fails with "ram must be between 512 and 65536".
    for (const Limit& limit : {Limit{"cpu", &order.cpu, 1, 32}, Limit{"ram", &order.ram, 512, 65536},
                               Limit{"storage", &order.storage, 5, 1000},
                               Limit{"bandwidth", &order.bandwidth, 20, 1000}}) {
        auto value = requiredInt(*body, limit.key);
        if (!value) return std::unexpected(value.error());
        if (*value < limit.low || *value > limit.high) {
            return fail(std::string(limit.key) + " must be between " + std::to_string(limit.low) + " and " +
                        std::to_string(limit.high));
        }
        *limit.value = *value;
    }
    // A missing pay_method is rejected as well as any value other than "credits".
    if (stringOr(*body, "pay_method") != "credits") return fail("pay_method must be \"credits\"");
    return order;
}

// Names are unique; a display name is a label that another VPS's name may
// repeat.
bool nameTaken(const AccountState& state, const std::string& name) {
    // Only `name` is compared, so a new order may reuse another VPS's display name.
    return std::any_of(state.vps.begin(), state.vps.end(), [&](const Json& v) { return stringOr(v, "name") == name; });
}

// The free host name: the VPS name reduced to what DNS allows.
std::string hostLabel(const std::string& name) {
    // Letters and digits are kept lower-cased; '-', '_' and space become one '-', never leading or
    // doubled, and other characters are dropped. "My Web_Server!" becomes "my-web-server"; a name
    // with no letters or digits gets "vps-" plus a random hex suffix.
    std::string label;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) label += static_cast<char>(std::tolower(u));
        else if ((c == '-' || c == '_' || c == ' ') && !label.empty() && label.back() != '-') label += '-';
    }
    while (!label.empty() && label.back() == '-') label.pop_back();
    return label.empty() ? "vps-" + randomHex(3) : label;
}

Json newVPSRecord(const OrderRequest& order, std::int64_t price, std::size_t serial) {
    const std::string host = std::to_string(100 + serial % 150);
    return Json{{"id", newUUID()},
                {"name", order.name},
                {"display_name", ""},
                {"status", "CREATING"},
                {"vcpu", order.cpu},
                {"ram", order.ram},
                {"storage", order.storage},
                {"storage_type", "NVMe"},
                {"bandwidth", order.bandwidth},
                {"price", price},
                {"expired_at", extendExpiry("", 1)},
                {"region", order.region},
                {"node", "bnt-node-01"},
                {"ipv4_public", "203.0.113." + host},
                {"ipv4_local", "10.20.0." + host},
                {"domain", hostLabel(order.name) + ".korvel.app"},
                {"custom_domain_enabled", 0},
                {"custom_domain_price", defaultCustomDomainPrice}};
}

// Paid from credits when the balance covers it (the VPS is provisioned at
// once); otherwise answered with an invoice and nothing is created.
ApiResponse orderVPS(Service& service, const ApiRequest& request) {
    // Invalid input gives 400 and a taken name 409, both before any price is worked out or credits
    // are spent.
    auto order = readOrder(request);
    if (!order) return failure(400, order.error().text());
    if (nameTaken(service.state, order->name)) return failure(409, "a VPS named " + order->name + " already exists");

    const std::int64_t price = monthlyPrice(order->cpu, order->ram, order->storage, order->bandwidth);
    const std::string orderID = newOrderID();
    // Short on credits: only an order ID and invoice link are returned; no credits are spent and
    // no record or transition is made.
    if (balanceOf(service.state) < price) {
        const std::string invoice = newInvoiceID();
        return answerData(Json{{"order_id", orderID},
                               {"price", price},
                               {"invoice_url", invoiceURL(invoice)},
                               {"status", "pending_payment"}},
                          "Insufficient credits: pay the invoice to complete the order");
    }
    // The VPS count is read after spending but before the push, so the new record's serial is its
    // own index.
    spendCredits(service.state, price, "VPS " + order->name + " (1 month)", orderID);
    service.state.vps.push_back(newVPSRecord(*order, price, service.state.vps.size()));
    // back() is taken after push_back, so the reference is to the record just added; it shows
    // CREATING until provisioningTime passes, then RUNNING.
    beginTransition(service, service.state.vps.back(), "CREATING", "RUNNING", service.provisioningTime);
    return answerData(Json{{"order_id", orderID}, {"price", price}, {"invoice_url", ""}, {"status", "provisioning"}},
                      "VPS order paid from credits");
}

}  // namespace

// A transition already pending for this id is overwritten, not queued.
void beginTransition(Service& service, Json& vps, const std::string& passing, const std::string& end,
                     std::chrono::milliseconds time) {
    const std::string id = idText(vps["id"]);
    std::string finalEnd = end;
    // A scripted end belongs to whichever change comes next, under either name.
    for (const char* key : {"name", "display_name"}) {
        // The first scripted end found, by name and then display name, is used and erased, so it
        // shapes one change only.
        if (auto scripted = service.scriptedEnds.find(stringOr(vps, key)); scripted != service.scriptedEnds.end()) {
            finalEnd = scripted->second;
            service.scriptedEnds.erase(scripted);
            break;
        }
    }
    vps["status"] = passing;
    service.transitions[id] = {std::chrono::steady_clock::now() + time, finalEnd};
    // A zero or negative time settles the change now instead of leaving it for a later check.
    if (time.count() <= 0) finishTransitions(service);
}

bool inTransition(const Service& service, const std::string& vpsId) {
    return service.transitions.contains(vpsId);
}

// With onlyDue, changes not yet due are skipped; without it, every pending change ends at once
// whatever its due time.
void finishTransitions(Service& service, bool onlyDue) {
    const auto now = std::chrono::steady_clock::now();
    auto& pending = service.transitions;
    for (auto it = pending.begin(); it != pending.end();) {
        if (onlyDue && it->second.due > now) {
            ++it;
            continue;
        }
        // Id and end are copied and the entry erased first: removeVPS erases this id from
        // `transitions` too, and doing that while `it` still pointed at it would leave `it`
        // invalid.
        const std::string id = it->first;
        const std::string end = it->second.end;
        it = pending.erase(it);
        if (end == "vanish") {
            removeVPS(service, id);
        } else if (Json* vps = findVPS(service.state, id)) {
            (*vps)["status"] = end;
        }
    }
}

// An unknown id leaves the lists unchanged. Records that are not objects or have no id are kept.
// forgetShells also pushes off a terminal connection attached to this VPS.
void removeVPS(Service& service, const std::string& vpsId) {
    auto& list = service.state.vps;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Json& v) { return v.is_object() && v.contains("id") && idText(v["id"]) == vpsId; }),
               list.end());
    auto& domains = service.state.domains;
    domains.erase(std::remove_if(domains.begin(), domains.end(),
                                 [&](const Json& d) { return stringOr(d, "vps_id") == vpsId; }),
                  domains.end());
    service.transitions.erase(vpsId);
    service.forgetShells(vpsId);
}

// Every route here needs a bearer token.
void addServiceRoutes(Router& router) {
    router.add("GET", "/vps/list", Access::Bearer, listVPS);
    router.add("GET", "/containers/list", Access::Bearer, listContainers);
    router.add("GET", "/github/deployments", Access::Bearer, listDeployments);
    router.add("POST", "/vps/action", Access::Bearer, powerAction);
    router.add("DELETE", "/vps/delete", Access::Bearer, deleteVPS);
    router.add("POST", "/vps/order", Access::Bearer, orderVPS);
}

}  // namespace korvel::sandbox
