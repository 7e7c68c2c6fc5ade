#pragma once

#include <cstdint>
#include <string>

#include "common/error.hpp"
#include "message.hpp"

namespace korvel::sandbox {

// The request body as a JSON object; anything else is the caller's 400.
Result<Json> objectBody(const ApiRequest& request);

// A member that must be a non-empty string.
Result<std::string> requiredString(const Json& object, const char* key);

// A member that must be an integer.
Result<std::int64_t> requiredInt(const Json& object, const char* key);

// Lenient readers for records of the state, which tests may fill with
// values of the wrong type: those read as the fallback.
std::int64_t intOr(const Json& object, const char* key, std::int64_t fallback = 0);
std::string stringOr(const Json& object, const char* key, const std::string& fallback = {});

// An identifier as text, whether the record holds it as a string or a number.
std::string idText(const Json& value);

}  // namespace korvel::sandbox
