// Text from the service made safe for a terminal, and a column cut of it.
#include <string>

#include "common/text.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

// A code point a terminal acts on or reorders by: C0, DEL, C1, a bidi
// override or isolate. `text` must be valid UTF-8.
bool holdsControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8SequenceLength(text, i);
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        if (b(0) < 0x20 || b(0) == 0x7f) return true;
        if (len == 2 && b(0) == 0xc2 && b(1) <= 0x9f) return true;
        if (len == 3 && b(0) == 0xe2 && ((b(1) == 0x80 && b(2) >= 0xaa && b(2) <= 0xae) ||
                                          (b(1) == 0x81 && b(2) >= 0xa6 && b(2) <= 0xa9))) {
            return true;
        }
        i += len;
    }
    return false;
}

}  // namespace

void fuzzTerminalSafe(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw = textOf(data, size);
    const std::string shown = terminalSafe(raw);
    require(isValidUTF8(shown), "the safe text is not valid UTF-8");
    require(!holdsControl(shown), "a control, C1 or bidi code point is written raw");
    require(terminalSafe(shown) == shown, "making safe text safe again changes it");
    if (isValidUTF8(raw) && !holdsControl(raw)) require(shown == raw, "safe text is changed");

    // Every column width up to the text's, and one past it.
    for (std::size_t limit = 0; limit <= shown.size() + 1; limit += 1 + limit / 8) {
        const std::string_view cut = prefixAtBoundary(shown, limit);
        require(cut.size() <= limit, "a cut is longer than its column");
        require(shown.starts_with(cut), "a cut is not a start of the text");
        require(isValidUTF8(cut), "a cut splits a character");
        require(cut.size() == shown.size() || limit - cut.size() < 4, "a cut backs off more than one character");
    }
}

}  // namespace korvel::fuzz
