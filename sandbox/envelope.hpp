#pragma once

#include <string>

#include "message.hpp"

namespace korvel::sandbox {

// {"success": true, "message": ..., "data": ...}; the message is left out when empty.
ApiResponse answerData(Json data, const std::string& message = {});

// {"success": true, "message": ...}
ApiResponse answerMessage(const std::string& message);

// A refusal the service reports with status 200: {"success": false, "message": ...}
ApiResponse refusal(const std::string& message);

// {"success": false, "error": ...} with an HTTP error status.
ApiResponse failure(int status, const std::string& error);

// Compact JSON that never throws, whatever bytes the value holds.
std::string writeJSON(const Json& value);

}  // namespace korvel::sandbox
