#pragma once

#include <string>

#include "common/error.hpp"

namespace korvel::api {

// An answer with an HTTP status of 400 or more, in words fit for the user.
struct APIError {
    int statusCode = 0;
    std::string message;
    std::string body;

    // The message, else "API error: <status>".
    std::string error() const;
};

// The error value of a failed answer; the answer stays reachable through
// detail<APIError>() of it and of every error that wraps it.
Error errorFrom(const APIError& apiError);

}  // namespace korvel::api
