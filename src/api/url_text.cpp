// The address helpers of client.hpp, apart from the client so they build
// without the transport.
#include "api/client.hpp"

namespace korvel::api {

std::string joinURL(std::string_view base, std::string_view path) {
    const bool baseSlash = !base.empty() && base.back() == '/';
    const bool pathSlash = !path.empty() && path.front() == '/';
    std::string url(base);
    if (baseSlash && pathSlash) {
        path.remove_prefix(1);
    } else if (!baseSlash && !pathSlash) {
        url += '/';
    }
    url.append(path);
    return url;
}

// Letters, digits and "-_.~" pass through, a space becomes "+", and every other byte becomes "%"
// plus two uppercase hex digits. For example, "a&b" gives "a%26b", and each byte of a multibyte
// UTF-8 character is escaped on its own.
std::string queryEscape(std::string_view value) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0f];
        }
    }
    return out;
}

}  // namespace korvel::api
