#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "common/json_fields.hpp"

namespace korvel {

// Lenient decoding of JSON answers into records: unknown keys are ignored,
// missing keys and nulls leave the field untouched (its zero value), a key
// without an exact match is matched regardless of ASCII letter case, and a
// value of the wrong type is an error naming the key.
class ObjectReader {
public:
    // `path` names the object in error texts ("data" for the payload).
    ObjectReader(const nlohmann::json& object, std::string path);

    Status field(std::string_view key, std::string& out) const;
    Status field(std::string_view key, std::int64_t& out) const;
    Status field(std::string_view key, bool& out) const;

    template <typename T>
    Status field(std::string_view key, std::vector<T>& out) const;

    template <JSONRecord T>
    Status field(std::string_view key, T& out) const;

    const nlohmann::json* find(std::string_view key) const;
    std::string pathOf(std::string_view key) const;

private:
    const nlohmann::json& object_;
    std::string path_;
};

std::string jsonTypeName(const nlohmann::json& value);
Error typeMismatch(const nlohmann::json& value, const std::string& path, std::string_view wanted);

// Parses text as JSON. Invalid UTF-8 and escapes of unpaired UTF-16
// surrogates are replaced by U+FFFD first, so such text decodes as it would
// in any lenient client; valid text is parsed in place. Text that ends early
// fails with "unexpected end of JSON input". Never throws.
Result<nlohmann::json> parseJSON(std::string_view text);

// Reads the members of a record in the order of its field list and stops at
// the first value of the wrong type, so the error names the first bad key.
template <JSONRecord T>
Status decodeFields(const ObjectReader& reader, T& out) {
    Status status;
    std::apply([&](const auto&... each) { ((status = reader.field(each.key, out.*each.member)) && ...); },
               T::fields());
    return status;
}

// Decodes a whole body into a record.
template <JSONRecord T>
Result<T> decodeRecord(std::string_view body, std::string_view typeName) {
    const nlohmann::json parsed = TRY(parseJSON(body));
    T record{};
    if (parsed.is_null()) return record;
    if (!parsed.is_object()) {
        return fail("json: cannot unmarshal " + jsonTypeName(parsed) + " into value of type " +
                    std::string(typeName));
    }
    TRY(decodeFields(ObjectReader(parsed, ""), record));
    return record;
}

// One scalar value (a field's or a list element's); null leaves `out` as it is.
Status decodeScalar(const nlohmann::json& value, const std::string& path, std::string& out);
Status decodeScalar(const nlohmann::json& value, const std::string& path, std::int64_t& out);
Status decodeScalar(const nlohmann::json& value, const std::string& path, bool& out);

// An object of text members read as a map: every member must be a string
// (null reads as empty text), any other value fails the whole object.
Status decodeTextMap(const nlohmann::json& value, const std::string& path, std::map<std::string, std::string>& out);

template <typename T>
Status decodeValue(const nlohmann::json& value, const std::string& path, T& out) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t> ||
                  std::is_same_v<T, bool>) {
        return decodeScalar(value, path, out);
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        return decodeTextMap(value, path, out);
    } else {
        if (value.is_null()) return {};
        if (!value.is_object()) return std::unexpected(typeMismatch(value, path, "object"));
        return decodeFields(ObjectReader(value, path), out);
    }
}

template <typename T>
Status ObjectReader::field(std::string_view key, std::vector<T>& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return {};
    const std::string path = pathOf(key);
    if (!value->is_array()) return std::unexpected(typeMismatch(*value, path, "list"));
    out.clear();
    out.reserve(value->size());
    for (const auto& item : *value) {
        T element{};
        if (auto status = decodeValue(item, path, element); !status) return status;
        out.push_back(std::move(element));
    }
    return {};
}

template <JSONRecord T>
Status ObjectReader::field(std::string_view key, T& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return {};
    return decodeValue(*value, pathOf(key), out);
}

}  // namespace korvel
