#include "router.hpp"

#include "envelope.hpp"

namespace korvel::sandbox {

void Router::add(std::string method, std::string path, Access access, Handler handler) {
    routes_.push_back({std::move(method), std::move(path), access, std::move(handler)});
}

ApiResponse Router::dispatch(Service& service, const ApiRequest& request) const {
    bool pathKnown = false;
    for (const auto& route : routes_) {
        if (route.path != request.path) continue;
        pathKnown = true;
        if (route.method != request.method) continue;
        if (route.access == Access::Bearer && !service.tokens.acceptsHeader(request.authorization)) {
            return failure(401, request.authorization.empty() ? "missing bearer token" : "invalid or expired token");
        }
        return route.handler(service, request);
    }
    if (pathKnown) return failure(405, "method not allowed");
    return failure(404, "not found");
}

Router buildRouter() {
    Router router;
    addAuthRoutes(router);
    addServiceRoutes(router);
    addBillingRoutes(router);
    addDomainRoutes(router);
    addExecRoutes(router);
    addControlRoutes(router);
    return router;
}

}  // namespace korvel::sandbox
