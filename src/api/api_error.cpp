/*
 * Turns an API failure into the program's Error, which keeps the APIError as detail and takes a
 * kind from its status.
 */
#include "api/api_error.hpp"

#include <string>

namespace korvel::api {

std::string APIError::error() const {
    if (!message.empty()) return message;
    return "API error: " + std::to_string(statusCode);
}

namespace {

// 401 and 403 map to Auth, 404 to NotFound, and 500 or more to Server; every other status, such as
// 400 or 429, maps to Refused.
ErrorKind kindOfStatus(int status) {
    if (status == 401 || status == 403) return ErrorKind::Auth;
    if (status == 404) return ErrorKind::NotFound;
    if (status >= 500) return ErrorKind::Server;
    return ErrorKind::Refused;
}

}  // namespace

korvel::Error errorFrom(const APIError& apiError) {
    return korvel::Error(apiError.error()).withDetail(apiError).withKind(kindOfStatus(apiError.statusCode));
}

}  // namespace korvel::api
