/*
 * Decodes percent escapes and splits a request target into its path and query map. splitTarget
 * decodes each key and value on its own, after splitting, so an escaped "&" or "=" stays inside
 * its member.
 */
#include "url.hpp"

namespace korvel::sandbox {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only with two hex digits after it and is otherwise copied: "a%2Fb+c"
        // gives "a/b c", while "%zz" and a trailing "%4" stay as written.
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void splitTarget(std::string_view target, std::string& path, std::map<std::string, std::string>& query) {
    const auto mark = target.find('?');
    path = std::string(target.substr(0, mark));
    // Without '?', the whole target is the path and the query map is not touched.
    if (mark == std::string_view::npos) return;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (!pair.empty()) {
            // An empty pair (from "&&") is skipped, a key without '=' gets an empty value, and a
            // repeated key keeps its last value: "?a=1&b&a=2" gives a="2", b="".
            query[percentDecode(pair.substr(0, eq))] =
                eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
}

}  // namespace korvel::sandbox
