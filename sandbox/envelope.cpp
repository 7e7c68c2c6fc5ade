/*
 * Builds the sandbox's JSON reply envelopes, success with data or a message, or a refusal or
 * failure, and serializes them through writeJSON.
 */
#include "envelope.hpp"

#include "common/json_text.hpp"

namespace korvel::sandbox {

ApiResponse answerData(Json data, const std::string& message) {
    Json body = {{"success", true}};
    // An empty message leaves the member out.
    if (!message.empty()) body["message"] = message;
    body["data"] = std::move(data);
    return {200, writeJSON(body)};
}

ApiResponse answerMessage(const std::string& message) {
    return {200, writeJSON(Json{{"success", true}, {"message", message}})};
}

ApiResponse refusal(const std::string& message) {
    // A refusal uses status 200 and a "message" member, where failure uses an "error" member with
    // its own status.
    return {200, writeJSON(Json{{"success", false}, {"message", message}})};
}

ApiResponse failure(int status, const std::string& error) {
    return {status, writeJSON(Json{{"success", false}, {"error", error}})};
}

// Uses encodeJSON with its second argument false for the compact text.
std::string writeJSON(const Json& value) {
    return encodeJSON(value, false);
}

}  // namespace korvel::sandbox
