#include "common/json_decode.hpp"

#include <limits>
#include <optional>

#include "common/text.hpp"

namespace korvel {
namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string withoutExceptionTag(std::string message) {
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

// Each returns the type that `value` failed to fit, or null once assigned.
const char* assign(const nlohmann::json& value, std::string& out) {
    if (!value.is_string()) return "string";
    out = value.get_ref<const std::string&>();
    return nullptr;
}

const char* assign(const nlohmann::json& value, std::int64_t& out) {
    // Fractions and exponents parse as floats, and integers beyond uint64 as
    // well, so only these two kinds can hold an int64.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return "int";
        out = static_cast<std::int64_t>(u);
        return nullptr;
    }
    if (!value.is_number_integer()) return "int";
    out = value.get<std::int64_t>();
    return nullptr;
}

const char* assign(const nlohmann::json& value, bool& out) {
    if (!value.is_boolean()) return "bool";
    out = value.get<bool>();
    return nullptr;
}

// The path is only built for the error: decoding a long list names no key.
template <typename T, typename PathOf>
Status assignValue(const nlohmann::json& value, T& out, PathOf pathOf) {
    if (value.is_null()) return {};
    if (const char* wanted = assign(value, out)) {
        return std::unexpected(typeMismatch(value, pathOf(), wanted));
    }
    return {};
}

template <typename T>
Status assignField(const ObjectReader& reader, std::string_view key, T& out) {
    const nlohmann::json* value = reader.find(key);
    if (value == nullptr) return {};
    return assignValue(*value, out, [&] { return reader.pathOf(key); });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 code unit of the escape "\uXXXX" at `at`, or -1.
long escapedCodeUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hexDigit(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Go reads an escaped surrogate without its partner ("\ud83d" from a
// cut-off emoji) as U+FFFD where nlohmann rejects the whole text, so such
// escapes are rewritten as "\ufffd". Escapes only occur inside strings in
// valid JSON; anywhere else the text stays invalid whatever is rewritten.
// Gives nothing when every surrogate escape is paired.
std::optional<std::string> withPairedSurrogates(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
        const long unit = escapedCodeUnit(text, at);
        if (unit < 0) {
            at += 2;  // "\\", "\"" and the like: the escaped byte is no escape
            continue;
        }
        if (isHighSurrogate(unit) && isLowSurrogate(escapedCodeUnit(text, at + 6))) {
            at += 12;
            continue;
        }
        if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) {
            at += 6;
            continue;
        }
        if (!out) out.emplace().reserve(text.size());
        out->append(text.substr(copied, at - copied)).append("\\ufffd");
        at += 6;
        copied = at;
    }
    if (out) out->append(text.substr(copied));
    return out;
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
    return assignField(*this, key, out);
}

Status ObjectReader::field(std::string_view key, std::int64_t& out) const {
    return assignField(*this, key, out);
}

Status ObjectReader::field(std::string_view key, bool& out) const {
    return assignField(*this, key, out);
}

Status decodeScalar(const nlohmann::json& value, const std::string& path, std::string& out) {
    return assignValue(value, out, [&] { return path; });
}

Status decodeScalar(const nlohmann::json& value, const std::string& path, std::int64_t& out) {
    return assignValue(value, out, [&] { return path; });
}

Status decodeScalar(const nlohmann::json& value, const std::string& path, bool& out) {
    return assignValue(value, out, [&] { return path; });
}

Status decodeTextMap(const nlohmann::json& value, const std::string& path, std::map<std::string, std::string>& out) {
    if (value.is_null()) return {};
    if (!value.is_object()) return std::unexpected(typeMismatch(value, path, "object"));
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string text;
        if (auto status = decodeScalar(it.value(), path + "." + it.key(), text); !status) return status;
        out[it.key()] = std::move(text);
    }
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
    // Answers are nearly always valid UTF-8 with paired escapes: parse them
    // where they lie instead of copying megabytes first.
    std::optional<std::string> repaired;
    std::string_view parsed = text;
    try {
        repaired = withPairedSurrogates(parsed);
        if (repaired) parsed = *repaired;
        if (!isValidUTF8(parsed)) {
            repaired = toValidUTF8(parsed);
            parsed = *repaired;
        }
        return nlohmann::json::parse(parsed.begin(), parsed.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The lexer counts one byte past the end when the input runs out.
        if (e.byte > parsed.size()) return fail("unexpected end of JSON input");
        return fail("invalid JSON: " + withoutExceptionTag(e.what()));
    } catch (const std::exception& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
}

}  // namespace korvel
