#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// Number of code points, counting every byte that is not part of a valid
// UTF-8 sequence as one, so column widths agree with what users see for
// names in any script.
std::size_t codePointCount(std::string_view text);

// Length of the valid UTF-8 sequence starting at byte `i`, or 0 when the
// byte starts none (a stray, overlong, surrogate or cut-off sequence).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Whether every byte is part of a valid UTF-8 sequence.
bool isValidUTF8(std::string_view text);

// The text with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD.
std::string toValidUTF8(std::string_view text);

// Text that came from elsewhere (the service, a web host), made harmless to
// write to a terminal: C0 controls (tab and newline too), DEL, C1 controls
// and the bidi overrides and isolates are shown as `\x1b` or `\u202e`, and
// every byte that is not valid UTF-8 becomes U+FFFD. Nothing it returns can
// start an escape sequence, move the cursor or reorder what follows.
std::string terminalSafe(std::string_view text);

// The longest start of `text` that is at most `maxBytes` long and ends on a
// character boundary, so a cut column never shows half a character.
std::string_view prefixAtBoundary(std::string_view text, std::size_t maxBytes);

// ASCII letters changed in case; every other byte stays as it is.
std::string lowerASCII(std::string_view text);
std::string upperASCII(std::string_view text);

// Whether two texts are equal when ASCII letter case is ignored.
bool equalFoldASCII(std::string_view a, std::string_view b);

// Pad with blanks to at least `width` code points; never cuts.
std::string padRight(std::string_view text, std::size_t width);
std::string padLeft(std::string_view text, std::size_t width);

// Each byte as two lower-case hex digits: "\x1b" gives "1b".
std::string hexText(std::string_view bytes);

// A time limit as messages name it: "30s" for whole seconds, else "1500ms".
std::string durationText(std::chrono::milliseconds limit);

}  // namespace korvel
