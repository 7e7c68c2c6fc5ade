#pragma once

#include <string>

namespace korvel::api {

// An answer with an HTTP status of 400 or more, in words fit for the user.
struct APIError {
    int StatusCode = 0;
    std::string Message;
    std::string Body;

    std::string Error() const;
};

}  // namespace korvel::api
