#pragma once

#include <utility>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "faults.hpp"
#include "message.hpp"
#include "router.hpp"
#include "service.hpp"

namespace korvel::sandbox {

enum class Delivery {
    Answer,    // write the response and keep the connection if asked
    Drop,      // close without a word
    Truncate,  // announce the whole body, send half, close
};

struct Reply {
    ApiResponse response;
    Delivery delivery = Delivery::Answer;
};

// The sandbox's control endpoints: never faulted, never recorded.
bool isControlPath(const std::string& path);

// Records the request and picks the fault it gets, before any delay.
std::optional<Fault> admit(Service& service, const ApiRequest& request);

// The reply once any delay has passed: the fault's scripted answer or the
// endpoint's own. Endpoints do not run for dropped or scripted requests, so
// a failed order never spends credits.
boost::asio::awaitable<Reply> reply(Service& service, const Router& router, const ApiRequest& request,
                                    const std::optional<Fault>& fault);

}  // namespace korvel::sandbox
