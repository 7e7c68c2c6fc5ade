// The sandbox's own endpoints, for tests: state, faults and the request log.
// They need no token: the sandbox listens on loopback only.
#include <chrono>
#include <cstdint>

#include "body.hpp"
#include "envelope.hpp"
#include "provisioning.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

// Accepts any JSON value, unlike objectBody; routes that need an object check this themselves.
Result<Json> parsedBody(const ApiRequest& request) {
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return fail("request body is not valid JSON");
    return body;
}

ApiResponse getState(Service& service, const ApiRequest&) {
    return answerData(stateToJSON(service.state));
}

// Replaces the whole account state from the body; a body that fails stateFromJSON leaves the old
// state in place.
ApiResponse setState(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    auto state = stateFromJSON(*body);
    if (!state) return failure(400, state.error().text());
    service.state = std::move(*state);
    // Shells, transitions and scripted ends belong to the old state and are cleared so nothing
    // from it carries over.
    service.resetShells();
    service.transitions.clear();
    service.scriptedEnds.clear();
    return answerMessage("state replaced");
}

ApiResponse provisionNow(Service& service, const ApiRequest&) {
    // Passes false to finishTransitions, and the answer reports every new VPS as running.
    finishTransitions(service, false);
    return answerMessage("every new VPS is running");
}

// A length in milliseconds, from none up to an hour.
Result<std::chrono::milliseconds> readMilliseconds(const Json& body, const char* key) {
    const Json& value = body[key];
    // Floats, negatives and values over 3600000 ms, one hour, are refused.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 3'600'000) {
        return fail(std::string(key) + " must be a number of milliseconds from 0 to 3600000");
    }
    return std::chrono::milliseconds(value.get<std::int64_t>());
}

// Applies to changes begun from now on; those under way keep their time.
ApiResponse setTiming(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    if (!body->is_object()) return failure(400, "body must be a JSON object");
    // Each key is optional; a key left out keeps its current time.
    for (auto [key, target] : {std::pair{"transition_ms", &service.transitionTime},
                               std::pair{"provisioning_ms", &service.provisioningTime}}) {
        if (!body->contains(key)) continue;
        auto time = readMilliseconds(*body, key);
        if (!time) return failure(400, time.error().text());
        *target = *time;
    }
    return answerMessage("timing set");
}

ApiResponse setOutcome(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    if (!body->is_object()) return failure(400, "body must be a JSON object");
    // A missing or non-string name or ends_in reads as empty text, which the checks below refuse.
    const std::string name = stringOr(*body, "name");
    const std::string end = stringOr(*body, "ends_in");
    if (name.empty()) return failure(400, "name is required");
    if (end != "ERROR" && end != "FAILED" && end != "vanish") {
        return failure(400, "ends_in must be \"ERROR\", \"FAILED\" or \"vanish\"");
    }
    // A later call for the same name replaces the earlier outcome.
    service.scriptedEnds[name] = end;
    return answerMessage("outcome set");
}

ApiResponse setFaults(Service& service, const ApiRequest& request) {
    auto body = parsedBody(request);
    if (!body) return failure(400, body.error().text());
    // The body is checked by parseFaults in full before anything is replaced.
    auto faults = parseFaults(*body);
    if (!faults) return failure(400, faults.error().text());
    // The new fault set takes the place of the old one rather than being added to it.
    service.faults.replace(std::move(*faults));
    return answerMessage("faults replaced");
}

ApiResponse clearFaults(Service& service, const ApiRequest&) {
    service.faults.clear();
    return answerMessage("faults cleared");
}

// A plain array, so a test can index it directly.
ApiResponse getRequests(Service& service, const ApiRequest&) {
    // The request log is written without the success envelope.
    return {200, writeJSON(service.recorder.all())};
}

ApiResponse clearRequests(Service& service, const ApiRequest&) {
    service.recorder.clear();
    return answerMessage("request log cleared");
}

}  // namespace

// Every control route is open; the state, faults and request paths each serve two methods.
void addControlRoutes(Router& router) {
    router.add("GET", "/__sandbox/state", Access::Open, getState);
    router.add("POST", "/__sandbox/state", Access::Open, setState);
    router.add("POST", "/__sandbox/faults", Access::Open, setFaults);
    router.add("POST", "/__sandbox/provision", Access::Open, provisionNow);
    router.add("POST", "/__sandbox/timing", Access::Open, setTiming);
    router.add("POST", "/__sandbox/outcome", Access::Open, setOutcome);
    router.add("DELETE", "/__sandbox/faults", Access::Open, clearFaults);
    router.add("GET", "/__sandbox/requests", Access::Open, getRequests);
    router.add("DELETE", "/__sandbox/requests", Access::Open, clearRequests);
}

}  // namespace korvel::sandbox
