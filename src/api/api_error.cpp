#include "api/api_error.hpp"

#include <string>

namespace korvel::api {

std::string APIError::error() const {
    if (!message.empty()) return message;
    return "API error: " + std::to_string(statusCode);
}

korvel::Error errorFrom(const APIError& apiError) {
    return korvel::Error(apiError.error()).withDetail(apiError);
}

}  // namespace korvel::api
