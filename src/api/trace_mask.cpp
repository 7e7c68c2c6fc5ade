#include "api/trace_mask.hpp"

#include "common/json_decode.hpp"
#include "common/text.hpp"

namespace korvel::api {

std::string withCredentialsMasked(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t copied = 0;
    for (std::size_t at = body.find('"'); at != std::string_view::npos; at = body.find('"', at)) {
        JSONCursor cursor(body.substr(at));
        auto key = cursor.readKey();
        if (!key) {
            // No valid string (a raw control byte, say): step over it as
            // written so that the strings after it are still looked at.
            std::size_t end = at + 1;
            while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
            at = end + 1;
            continue;
        }
        const bool tokenKey = equalFoldASCII(*key, "access_token") || equalFoldASCII(*key, "refresh_token");
        if (!tokenKey || !cursor.consume(':') || cursor.peek() != '"') {
            at += cursor.position();
            continue;
        }
        const std::size_t valueStart = at + cursor.position() + 1;
        const bool closed = cursor.skipValue().has_value();
        // An answer cut off inside the token still hides what did arrive.
        const std::size_t valueEnd = closed ? at + cursor.position() - 1 : body.size();
        if (valueEnd > valueStart) {
            out.append(body.substr(copied, valueStart - copied)).append("[TOKEN]");
            copied = valueEnd;
        }
        if (!closed) break;
        at = valueEnd + 1;
    }
    out.append(body.substr(copied));
    return out;
}

}  // namespace korvel::api
