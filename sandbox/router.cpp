/*
 * Maps requests to endpoint handlers by exact method and path. add and addAsync fill one route
 * list, and dispatch walks that list for each request, checking the bearer token before it awaits
 * a Bearer route. buildRouter registers each endpoint family in turn.
 */
#include "router.hpp"

#include "envelope.hpp"

namespace korvel::sandbox {

void Router::add(std::string method, std::string path, Access access, Handler handler) {
    // The plain handler is wrapped in a coroutine that returns its result without suspending, so
    // every route is stored and awaited the same way.
    addAsync(std::move(method), std::move(path), access,
             [handler = std::move(handler)](Service& service, const ApiRequest& request)
                 -> boost::asio::awaitable<ApiResponse> { co_return handler(service, request); });
}

void Router::addAsync(std::string method, std::string path, Access access, AsyncHandler handler) {
    routes_.push_back({std::move(method), std::move(path), access, std::move(handler)});
}

boost::asio::awaitable<ApiResponse> Router::dispatch(Service& service, const ApiRequest& request) const {
    bool pathKnown = false;
    // Routes are scanned in registration order and the first one matching both path and method
    // answers, so a later duplicate is never reached.
    for (const auto& route : routes_) {
        if (route.path != request.path) continue;
        pathKnown = true;
        // A path match alone only records that the path exists, which turns a final miss into 405
        // rather than 404.
        if (route.method != request.method) continue;
        // Open routes skip this check. The message tells an empty Authorization header apart from
        // one the token store refuses.
        if (route.access == Access::Bearer && !service.tokens.acceptsHeader(request.authorization)) {
            co_return failure(401, request.authorization.empty() ? "missing bearer token" : "invalid or expired token");
        }
        co_return co_await route.handler(service, request);
    }
    if (pathKnown) co_return failure(405, "method not allowed");
    co_return failure(404, "not found");
}

Router buildRouter() {
    Router router;
    addAuthRoutes(router);
    addServiceRoutes(router);
    addBillingRoutes(router);
    addDomainRoutes(router);
    addExecRoutes(router);
    addTerminalRoutes(router);
    addControlRoutes(router);
    return router;
}

}  // namespace korvel::sandbox
