#include "api/api_error.hpp"

#include <string>

namespace korvel::api {

std::string APIError::Error() const {
    if (!Message.empty()) return Message;
    return "API error: " + std::to_string(StatusCode);
}

}  // namespace korvel::api
