#include "common/json_text.hpp"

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

template <typename Json>
std::string encode(const Json& value, bool indent) {
    try {
        return escapeHTMLSensitive(value.dump(indent ? 2 : -1, ' ', false,
                                              nlohmann::json::error_handler_t::replace));
    } catch (const std::exception&) {
        return "null";
    }
}

}  // namespace

std::string encodeJSON(const nlohmann::ordered_json& value, bool indent) {
    return encode(value, indent);
}

std::string encodeJSON(const nlohmann::json& value, bool indent) {
    return encode(value, indent);
}

}  // namespace korvel
