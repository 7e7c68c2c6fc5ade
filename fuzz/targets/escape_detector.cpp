// The "~." a user types to leave a session, however the reads cut it up,
// and what reaches the server meanwhile.
#include <algorithm>
#include <string>

#include "targets.hpp"
#include "terminal/escape_detector.hpp"

namespace korvel::fuzz {
namespace {

bool atLineStart(std::string_view keys, std::size_t i) {
    return i == 0 || keys[i - 1] == '\r' || keys[i - 1] == '\n';
}

// Where the "." of the first "~." at the start of a line stands, or npos.
std::size_t escapeDot(std::string_view keys) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (atLineStart(keys, i) && keys[i] == '~' && keys[i + 1] == '.') return i + 1;
    }
    return std::string_view::npos;
}

// Feeds reads of `longest`, 1, 2, ... `longest` bytes in turn, checking
// after each that the server got every byte so far but a "~" at the start
// of a line that ends them; true when a read completes the escape, which
// must be the read holding its "." and must send nothing.
bool feedInPieces(std::string_view keys, std::size_t longest) {
    terminal::EscapeDetector detector;
    const std::size_t dot = escapeDot(keys);
    std::string sent;
    std::size_t piece = longest;
    for (std::size_t at = 0; at < keys.size();) {
        const std::size_t n = std::min(piece, keys.size() - at);
        auto outcome = detector.feed(keys.substr(at, n));
        if (outcome.disconnect) {
            require(dot >= at && dot < at + n, "the escape is seen in a read that does not complete it");
            require(outcome.send.empty(), "a read that leaves sends something");
            return true;
        }
        sent += outcome.send;
        at += n;
        const bool holding = keys[at - 1] == '~' && atLineStart(keys, at - 1);
        require(sent == keys.substr(0, holding ? at - 1 : at), "the server gets other bytes than were typed");
        piece = piece % longest + 1;
    }
    sent += detector.release();
    require(sent == keys, "a held tilde is lost at the end of the input");
    return false;
}

}  // namespace

void fuzzEscapeDetector(const std::uint8_t* data, std::size_t size) {
    const std::string_view keys = textOf(data, size);
    const bool wanted = escapeDot(keys) != std::string_view::npos;
    for (const std::size_t longest : {std::size_t{1}, std::size_t{3}, keys.size() + 1}) {
        require(feedInPieces(keys, longest) == wanted, "the escape is missed or seen where there is none");
    }
}

}  // namespace korvel::fuzz
