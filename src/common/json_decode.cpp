#include "common/json_decode.hpp"

#include <limits>

#include "common/text.hpp"

namespace korvel {
namespace {

bool equalFoldASCII(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string withoutExceptionTag(std::string message) {
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

}  // namespace

ObjectReader::ObjectReader(const nlohmann::json& object, std::string path)
    : object_(object), path_(std::move(path)) {}

const nlohmann::json* ObjectReader::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    const auto exact = object_.find(key);
    if (exact != object_.end()) return &*exact;
    for (auto it = object_.begin(); it != object_.end(); ++it) {
        if (equalFoldASCII(it.key(), key)) return &*it;
    }
    return nullptr;
}

std::string ObjectReader::pathOf(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

Status ObjectReader::field(std::string_view key, std::string& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return {};
    if (!value->is_string()) return std::unexpected(typeMismatch(*value, pathOf(key), "string"));
    out = value->get_ref<const std::string&>();
    return {};
}

Status ObjectReader::field(std::string_view key, std::int64_t& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        out = value->get<std::int64_t>();
        return {};
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out = static_cast<std::int64_t>(u);
            return {};
        }
    }
    return std::unexpected(typeMismatch(*value, pathOf(key), "int"));
}

Status ObjectReader::field(std::string_view key, bool& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return {};
    if (!value->is_boolean()) return std::unexpected(typeMismatch(*value, pathOf(key), "bool"));
    out = value->get<bool>();
    return {};
}

std::string jsonTypeName(const nlohmann::json& value) {
    if (value.is_number()) {
        std::string text = value.dump();
        return "number " + text;
    }
    if (value.is_string()) return "string";
    if (value.is_boolean()) return "bool";
    if (value.is_array()) return "array";
    if (value.is_object()) return "object";
    return "null";
}

Error typeMismatch(const nlohmann::json& value, const std::string& path, std::string_view wanted) {
    return Error("json: cannot unmarshal " + jsonTypeName(value) + " into field \"" + path +
                 "\" of type " + std::string(wanted));
}

Result<nlohmann::json> parseJSON(std::string_view text) {
    try {
        const std::string valid = toValidUTF8(text);
        return nlohmann::json::parse(valid);
    } catch (const nlohmann::json::parse_error& e) {
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return fail("unexpected end of JSON input");
        }
        return fail("invalid JSON: " + withoutExceptionTag(e.what()));
    } catch (const std::exception& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
}

}  // namespace korvel
