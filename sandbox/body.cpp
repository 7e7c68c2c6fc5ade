/*
 * Reads and checks JSON request bodies and state records. The required* readers return errors the
 * routes turn into 400 answers, while the *Or readers fall back quietly on a missing or wrongly
 * typed member.
 */
#include "body.hpp"

namespace korvel::sandbox {

Result<Json> objectBody(const ApiRequest& request) {
    // Parsing with exceptions off marks bad text as discarded instead of throwing.
    Json body = Json::parse(request.body, nullptr, false);
    // Valid JSON that is not an object, such as an array or number, is refused with the same
    // message.
    if (body.is_discarded() || !body.is_object()) return fail("request body must be a JSON object");
    return body;
}

Result<std::string> requiredString(const Json& object, const char* key) {
    const auto it = object.find(key);
    // An empty string is treated as missing.
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
        return fail(std::string(key) + " is required");
    }
    return it->get<std::string>();
}

Result<std::int64_t> requiredInt(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A float such as 2.5 or a numeric string such as "2" is refused.
    if (it == object.end() || !it->is_number_integer()) {
        return fail(std::string(key) + " must be an integer");
    }
    return it->get<std::int64_t>();
}

std::int64_t intOr(const Json& object, const char* key, std::int64_t fallback) {
    // A record that is not an object yields the fallback.
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return fallback;
    return it->get<std::int64_t>();
}

std::string stringOr(const Json& object, const char* key, const std::string& fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

std::string idText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A numeric ID is written as its JSON text, e.g. 42 becomes "42"; any other type gives empty
    // text.
    if (value.is_number()) return value.dump();
    return {};
}

}  // namespace korvel::sandbox
