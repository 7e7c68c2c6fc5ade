#include "common/json_text.hpp"

#include "common/text.hpp"

namespace korvel {
namespace {

// The dump only ever leaves these characters inside string literals, so a
// pass over the whole text escapes exactly the string contents.
std::string escapeHTMLSensitive(const std::string& dumped) {
    std::string out;
    out.reserve(dumped.size() + dumped.size() / 16);
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const char c = dumped[i];
        switch (c) {
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            case '\xE2':
                if (i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
                    (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
                    out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    i += 2;
                    break;
                }
                out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

// A copy with every byte of a text or key that is not valid UTF-8 replaced
// by U+FFFD, one for each byte as the decoder and appendJSONString do: the
// library's own replacement takes a run of bad bytes as one.
template <typename Json>
Json withValidUTF8(const Json& value) {
    if (value.is_string()) return toValidUTF8(value.template get_ref<const std::string&>());
    if (value.is_array()) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(withValidUTF8(element));
        return array;
    }
    if (value.is_object()) {
        Json object = Json::object();
        for (const auto& [key, member] : value.items()) object[toValidUTF8(key)] = withValidUTF8(member);
        return object;
    }
    return value;
}

template <typename Json>
std::string encode(const Json& value, bool indent) {
    const int indentWidth = indent ? 2 : -1;
    try {
        try {
            return escapeHTMLSensitive(value.dump(indentWidth, ' ', false, nlohmann::json::error_handler_t::strict));
        } catch (const nlohmann::json::type_error&) {
            // Invalid UTF-8 somewhere: rare, so only then is the copy made.
            return escapeHTMLSensitive(withValidUTF8(value).dump(indentWidth, ' ', false));
        }
    } catch (const std::exception&) {
        return "null";
    }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
    if (!isValidUTF8(text)) {
        appendJSONString(out, toValidUTF8(text));
        return;
    }
    out += '"';
    std::size_t copied = 0;
    auto escape = [&](std::size_t at, std::size_t length, std::string_view with) {
        out.append(text.substr(copied, at - copied)).append(with);
        copied = at + length;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': escape(i, 1, "\\\""); break;
            case '\\': escape(i, 1, "\\\\"); break;
            case '\b': escape(i, 1, "\\b"); break;
            case '\f': escape(i, 1, "\\f"); break;
            case '\n': escape(i, 1, "\\n"); break;
            case '\r': escape(i, 1, "\\r"); break;
            case '\t': escape(i, 1, "\\t"); break;
            case '<': escape(i, 1, "\\u003c"); break;
            case '>': escape(i, 1, "\\u003e"); break;
            case '&': escape(i, 1, "\\u0026"); break;
            case 0xE2:
                if (i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                    escape(i, 3, text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
                    i += 2;
                }
                break;
            default:
                if (c < 0x20) {
                    escape(i, 1, "\\u00" + hexText(text.substr(i, 1)));
                }
        }
    }
    out.append(text.substr(copied));
    out += '"';
}

std::string encodeJSON(const nlohmann::ordered_json& value, bool indent) {
    return encode(value, indent);
}

std::string encodeJSON(const nlohmann::json& value, bool indent) {
    return encode(value, indent);
}

}  // namespace korvel
