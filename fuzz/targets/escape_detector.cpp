// The "~." a user types to leave a session, however the reads cut it up.
#include <algorithm>

#include "targets.hpp"
#include "terminal/escape_detector.hpp"

namespace korvel::fuzz {
namespace {

// "~." right at the start of the input or after a CR or LF.
bool hasEscape(std::string_view keys) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const bool lineStart = i == 0 || keys[i - 1] == '\r' || keys[i - 1] == '\n';
        if (lineStart && keys[i] == '~' && keys[i + 1] == '.') return true;
    }
    return false;
}

// Feeds reads of `longest`, 1, 2, ... `longest` bytes in turn; true when one
// completes the escape.
bool feedInPieces(std::string_view keys, std::size_t longest) {
    terminal::EscapeDetector detector;
    std::size_t piece = longest;
    while (!keys.empty()) {
        const std::size_t n = std::min(piece, keys.size());
        if (detector.feed(keys.substr(0, n))) return true;
        keys.remove_prefix(n);
        piece = piece % longest + 1;
    }
    return false;
}

}  // namespace

void fuzzEscapeDetector(const std::uint8_t* data, std::size_t size) {
    const std::string_view keys = textOf(data, size);
    const bool wanted = hasEscape(keys);
    for (const std::size_t longest : {std::size_t{1}, std::size_t{3}, keys.size() + 1}) {
        require(feedInPieces(keys, longest) == wanted, "the escape is missed or seen where there is none");
    }
}

}  // namespace korvel::fuzz
