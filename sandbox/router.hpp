#pragma once

#include <utility>
#include <functional>

#include <boost/asio/awaitable.hpp>
#include <string>
#include <vector>

#include "message.hpp"
#include "service.hpp"

namespace korvel::sandbox {

enum class Access {
    Open,    // the device login and the sandbox's own control endpoints
    Bearer,  // everything else needs an accepted token
};

using Handler = std::function<ApiResponse(Service&, const ApiRequest&)>;
// An endpoint that waits for something outside the sandbox (a command it
// runs) without holding up the other connections.
using AsyncHandler = std::function<boost::asio::awaitable<ApiResponse>(Service&, const ApiRequest&)>;

// Exact method and path matching. A known path asked with another method
// gets 405, an unknown path 404; the token is checked only for known routes.
class Router {
public:
    void add(std::string method, std::string path, Access access, Handler handler);
    void addAsync(std::string method, std::string path, Access access, AsyncHandler handler);
    boost::asio::awaitable<ApiResponse> dispatch(Service& service, const ApiRequest& request) const;

private:
    struct Route {
        std::string method;
        std::string path;
        Access access;
        AsyncHandler handler;
    };
    std::vector<Route> routes_;
};

// Every endpoint of the service and of the sandbox's control surface.
Router buildRouter();

// Families of endpoints, one file each.
void addAuthRoutes(Router& router);
void addServiceRoutes(Router& router);
void addBillingRoutes(Router& router);
void addDomainRoutes(Router& router);
void addExecRoutes(Router& router);
void addTerminalRoutes(Router& router);
void addControlRoutes(Router& router);

}  // namespace korvel::sandbox
