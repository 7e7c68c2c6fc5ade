/*
 * Byte-level text helpers built around one UTF-8 check. utf8SequenceLength decides where each
 * valid character ends. codePointCount, isValidUTF8, toValidUTF8 and terminalSafe all step through
 * text with it, taking a byte it rejects as a single stray byte. The rest change ASCII case, pad
 * by code points, cut at a character boundary and format bytes and durations.
 */
#include "common/text.hpp"

#include <cstdint>
#include <cstring>

namespace korvel {
// The caller must pass i < s.size(). The allowed range of the second byte narrows for some lead
// bytes: after E0 it must be A0..BF, so E0 80 80, an overlong U+0000, gives 0; C0 and C1 are
// refused as lead bytes for the same reason.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
        if (b0 == 0xED) hi = 0x9F;       // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and nothing past the end is read.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
    }
    return len;
}

namespace {

char lowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerByte(c);
    return out;
}

std::string upperASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerByte(a[i]) != lowerByte(b[i])) return false;
    }
    return true;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    // Each step counts one sequence or one stray byte: "a\xFFé" is 4 bytes and 3 code points.
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t len = utf8SequenceLength(text, i);
        i += len == 0 ? 1 : len;
    }
    return count;
}

bool isValidUTF8(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    while (i < text.size()) {
        // Answers are mostly ASCII: pass over it eight bytes at a time.
        std::uint64_t word;
        if (i + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + i, sizeof word);
            // Zero in every high bit means all eight bytes are ASCII; otherwise checking goes one
            // sequence at a time from i, even when the first non-ASCII byte lies further on.
            if ((word & kHighBits) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const std::size_t len = utf8SequenceLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string toValidUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8SequenceLength(text, i);
        if (len == 0) {
            // The UTF-8 form of U+FFFD; each stray byte gets its own, so two bad bytes give two.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

namespace {

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char32_t decodeSequence(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8SequenceLength(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char32_t c = decodeSequence(text, i, len);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // A C0 control or DEL is a single byte, shown as its hex: ESC (0x1B) becomes \x1b, a
            // newline \x0a.
            out += hexText(text.substr(i, 1));
        } else if ((c >= 0x80 && c <= 0x9F) || isBidiControl(c)) {
            // Every character shown this way lies below U+10000: two bytes.
            const char unit[] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
            out += "\\u";
            out += hexText(std::string_view(unit, sizeof unit));
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

std::string_view prefixAtBoundary(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t cut = maxBytes;
    // A continuation byte (10xxxxxx) never starts a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t n = codePointCount(text);
    // The width counts code points, not bytes: "é" is two bytes but one point, so padding it to 3
    // adds two blanks.
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string padLeft(std::string_view text, std::size_t width) {
    const std::size_t n = codePointCount(text);
    std::string out;
    if (n < width) out.assign(width - n, ' ');
    out.append(text);
    return out;
}

std::string hexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string durationText(std::chrono::milliseconds limit) {
    // 30000 gives "30s", 1500 gives "1500ms", 0 gives "0s".
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
    return std::to_string(limit.count()) + "ms";
}

}  // namespace korvel
