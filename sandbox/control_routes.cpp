// The sandbox's own endpoints, for tests: state, faults and the request log.
// They need no token: the sandbox listens on loopback only.
#include "envelope.hpp"
#include "provisioning.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

Result<Json> parsedBody(const ApiRequest& request) {
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return fail("request body is not valid JSON");
    return body;
}

ApiResponse getState(Service& service, const ApiRequest&) {
    return answerData(stateToJSON(service.state));
}

ApiResponse setState(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    auto state = stateFromJSON(*body);
    if (!state) return failure(400, state.error().text());
    service.state = std::move(*state);
    service.resetShells();
    forgetProvisioning();
    return answerMessage("state replaced");
}

ApiResponse provisionNow(Service& service, const ApiRequest&) {
    finishProvisioning(service, false);
    return answerMessage("every new VPS is running");
}

ApiResponse setFaults(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    auto faults = parseFaults(*body);
    if (!faults) return failure(400, faults.error().text());
    service.faults.replace(std::move(*faults));
    return answerMessage("faults replaced");
}

ApiResponse clearFaults(Service& service, const ApiRequest&) {
    service.faults.clear();
    return answerMessage("faults cleared");
}

// A plain array, so a test can index it directly.
ApiResponse getRequests(Service& service, const ApiRequest&) {
    return {200, writeJSON(service.recorder.all())};
}

ApiResponse clearRequests(Service& service, const ApiRequest&) {
    service.recorder.clear();
    return answerMessage("request log cleared");
}

}  // namespace

void addControlRoutes(Router& router) {
    router.add("GET", "/__sandbox/state", Access::Open, getState);
    router.add("POST", "/__sandbox/state", Access::Open, setState);
    router.add("POST", "/__sandbox/faults", Access::Open, setFaults);
    router.add("POST", "/__sandbox/provision", Access::Open, provisionNow);
    router.add("DELETE", "/__sandbox/faults", Access::Open, clearFaults);
    router.add("GET", "/__sandbox/requests", Access::Open, getRequests);
    router.add("DELETE", "/__sandbox/requests", Access::Open, clearRequests);
}

}  // namespace korvel::sandbox
