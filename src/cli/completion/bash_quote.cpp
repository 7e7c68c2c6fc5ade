// Quoting a VPS name for a bash command line, whatever quote the user opened.
#include "cli/completion/bash_quote.hpp"

namespace korvel::cli {
namespace {

// Bytes bash never reads as anything but themselves in a bare word; = and :
// are escaped as well, as completion splits words at them.
bool bareSafe(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./,@%+").find(c) != std::string_view::npos;
}

}  // namespace

std::string bashQuoted(std::string_view name, OpenQuote open) {
    std::string out;
    out.reserve(name.size() + 8);
    for (const char c : name) {
        switch (open) {
            case OpenQuote::None:
                if (!bareSafe(c)) out += '\\';
                out += c;
                break;
            case OpenQuote::Double:
                // "\!" would keep its backslash, and a bare ! in an
                // interactive shell expands history.
                if (c == '!') {
                    out += "\"'!'\"";
                    continue;
                }
                if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
                out += c;
                break;
            case OpenQuote::Single:
                out += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
                break;
        }
    }
    return out;
}

}  // namespace korvel::cli
