#pragma once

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

// ASCII letters changed in case; every other byte stays as it is.
std::string lowerASCII(std::string_view text);
std::string upperASCII(std::string_view text);

// Whether two texts are equal when ASCII letter case is ignored.
bool equalFoldASCII(std::string_view a, std::string_view b);

// Pad with blanks to at least `width` code points; never cuts.
std::string padRight(std::string_view text, std::size_t width);
std::string padLeft(std::string_view text, std::size_t width);

}  // namespace korvel
