/*
 * Reads JSON as a pull parser, decoding records field by field. The input is either a whole text
 * or a ChunkSource whose pieces gather in window_, and text_ views what is held. peek and consume
 * call fill to pull more pieces on demand, so callers never meet a piece boundary. A byte budget,
 * charged for long strings and map entries, bounds the records' memory in proportion to the text
 * read. skipUntilDepth checks values without keeping them, mark and checkFromMark rewind to a
 * point and check the rest, and the readValue overloads fill one field, leaving it untouched on
 * null.
 */
#include "common/json_decode.hpp"

#include <charconv>

#include "common/text.hpp"

namespace korvel {
namespace {

// What records may take beside their text: four times its size, plus room
// for the sparse answers some servers send (10,000 VPS as id, name and status
// alone take 0.5 MB of text and 4.3 MB of records).
constexpr std::size_t kBytesPerTextByte = 4;
// A streamed cursor starts with only this slack and gains four bytes of budget for each byte it
// pulls. A whole 1 MB text starts at 4 MB plus these 16 MiB.
constexpr std::size_t kSlackBytes = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kLongestNumberShown = 40;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Text read from a source is forgotten once this much of it lies behind the
// reader, so forgetting costs little more than reading.
constexpr std::size_t kForgetBytes = std::size_t{64} * 1024;

// Bytes that stand for themselves inside a string: printable ASCII but the
// quote and the backslash. Everything else needs a look.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

bool isPlain(char c) { return kPlain[static_cast<unsigned char>(c)]; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes a code point in one to four bytes, chosen by its range: 0xE9 becomes 0xC3 0xA9. Callers
// pass at most 0x10FFFF, the largest value a surrogate pair can make, and never a lone surrogate,
// since appendEscape replaces those.
void appendUTF8(std::string& out, long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One byte as a syntax error shows it: the character when printable, else
// its code. The offending text itself is never echoed, however long.
std::string quoteByte(char c) {
    if (c == '\'') return "'\\''";
    if (c >= 0x20 && c < 0x7F) return std::string("'") + c + "'";
    // Control bytes, DEL and bytes from 0x80 up are shown by their code through hexText.
    return "'\\x" + hexText(std::string_view(&c, 1)) + "'";
}

std::string numberText(std::string_view number) {
    if (number.size() <= kLongestNumberShown) return "number " + std::string(number);
    return "number " + std::string(number.substr(0, kLongestNumberShown)) + "...";
}

}  // namespace

// Walks from the innermost key to the root, putting each key in front with a dot. Empty keys, such
// as the root's, add nothing, so root, then spec, then cpu reads "spec.cpu".
std::string JSONPath::text() const {
    std::string out;
    for (const JSONPath* p = this; p != nullptr; p = p->parent) {
        if (p->key.empty()) continue;
        out.insert(0, out.empty() ? std::string(p->key) : std::string(p->key) + ".");
    }
    return out;
}

JSONCursor::JSONCursor(std::string_view text) : text_(text), budget_(kBytesPerTextByte * text.size() + kSlackBytes) {}

// text_ stays empty until the first fill, and the budget starts at the slack alone.
JSONCursor::JSONCursor(ChunkSource source)
    : budget_(kSlackBytes), source_(std::move(source)), sourceEnded_(false) {}

// Pulls pieces until byte `at` is held or the source ends, and returns whether it is held. A
// failed piece is kept in sourceFailure_ and ends the text, so the readers see an end of input.
// text_ is set again after each append, because growing window_ can move its bytes.
bool JSONCursor::fill(std::size_t at) {
    while (at >= text_.size() && !sourceEnded_) {
        auto piece = source_();
        if (!piece) {
            sourceFailure_ = std::move(piece.error());
            sourceEnded_ = true;
        } else if (piece->empty()) {
            sourceEnded_ = true;
        } else {
            window_.append(*piece);
            text_ = window_;
            // The records may take what the whole text allows them.
            budget_ += kBytesPerTextByte * piece->size();
        }
    }
    return at < text_.size();
}

// Forgets consumed text only when streaming and only once kForgetBytes lie behind. Positions then
// shift down by at_, so at_ becomes 0 before the mark records it. Views into text_ handed out
// earlier do not survive this.
void JSONCursor::mark(bool beforeValue) {
    if (source_ && at_ >= kForgetBytes) {
        window_.erase(0, at_);
        text_ = window_;
        at_ = 0;
    }
    mark_ = Mark{at_, depth_, inObject_, beforeValue};
}

// Rewinds to the mark and skips the rest of the document down to depth 0 without keeping it, then
// requires that nothing follows. beforeValue says whether a value starts at the mark, or whether
// one was just read there and only its containers remain to close.
Status JSONCursor::checkFromMark() {
    at_ = mark_.at;
    depth_ = mark_.depth;
    inObject_ = mark_.inObject;
    TRY(skipUntilDepth(0, mark_.beforeValue));
    return expectEnd();
}

// peek skips trailing whitespace and pulls more pieces as it does, so only a non-blank byte after
// the value is an error.
Status JSONCursor::expectEnd() {
    peek();
    if (has(at_)) return std::unexpected(syntaxError("after top-level value"));
    return {};
}

char JSONCursor::peek() {
    for (;;) {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
            ++at_;
        }
        if (!fill(at_)) return '\0';
    }
}

bool JSONCursor::consume(char c) {
    // The position check keeps the '\0' that peek returns at the end of input from matching.
    if (peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
}

Status JSONCursor::expect(char c, std::string_view context) {
    if (consume(c)) return {};
    return std::unexpected(syntaxError(context));
}

Error JSONCursor::syntaxErrorAt(std::size_t at, std::string_view context) const {
    if (at >= text_.size()) return Error("unexpected end of JSON input");
    return Error("invalid JSON: invalid character " + quoteByte(text_[at]) + " " + std::string(context));
}

// inObject_, indexed by depth, records whether the container is an object. The closing code uses
// it to expect '}' or ']', and to require a key after each comma.
Status JSONCursor::enter(char open) {
    if (peek() != open || at_ >= text_.size()) return std::unexpected(syntaxError("looking for beginning of value"));
    if (++depth_ > kMaxJSONDepth) return fail(std::string(kTooLargeOrDeep));
    inObject_[depth_] = open == '{';
    ++at_;
    return {};
}

Status JSONCursor::charge(std::size_t bytes) {
    // The rest of the text, not yet read, raises the bound: read it before
    // refusing (its size is bounded by whoever reads the source).
    while (bytes > budget_ && fill(text_.size())) {
    }
    // When streaming with the 16 MiB slack, a 20 MiB string first pulls the rest of the source. It
    // is refused only if four bytes for each byte read still fall short.
    if (bytes > budget_) return fail(std::string(kTooLargeOrDeep));
    budget_ -= bytes;
    return {};
}

// Checks that the value at the cursor and everything after it are well formed, then rewinds
// position and depth so decoding starts from the same place. Skipping calls no mark, so with a
// source the whole rest of the text is pulled into window_.
Status JSONCursor::validate() {
    const std::size_t at = at_;
    const int depth = depth_;
    TRY(skipValue());
    TRY(expectEnd());
    at_ = at;
    depth_ = depth;
    return {};
}

// Counts the elements of the array at the cursor by skipping each one, then rewinds: [1,[2,3],{}]
// counts 3 and [] counts 0.
Result<std::size_t> JSONCursor::countElements() {
    const std::size_t at = at_;
    const int depth = depth_;
    std::size_t count = 0;
    TRY(enter('['));
    if (!consume(']')) {
        do {
            TRY(skipValue());
            ++count;
        } while (consume(','));
        TRY(expect(']', "after array element"));
    }
    at_ = at;
    depth_ = depth;
    return count;
}

// The error points at the first byte that differs: "nul" at the end reads as an unexpected end,
// and "nulx" as invalid character 'x'.
Status JSONCursor::readLiteral(std::string_view word) {
    peek();
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (!has(at_ + k) || text_[at_ + k] != word[k]) {
            return std::unexpected(syntaxErrorAt(at_ + k, "in literal " + std::string(word)));
        }
    }
    at_ += word.size();
    return {};
}

Status JSONCursor::readNull() {
    return readLiteral("null");
}

Status JSONCursor::readBool(bool& out) {
    // Any byte other than 't' is tried as false, so callers check for 't' or 'f' first, as the
    // bool readValue does.
    out = peek() == 't';
    return readLiteral(out ? "true" : "false");
}

// Follows the JSON number grammar: an optional minus, then a lone 0 or a run of digits, then an
// optional fraction and exponent. Reading stops after a leading 0, so "01" reads as 0 and leaves
// the 1 for the caller to refuse. The view lasts only until more text is pulled or forgotten.
Result<std::string_view> JSONCursor::readNumber() {
    peek();
    const std::size_t start = at_;
    auto digits = [&](std::string_view context) -> Status {
        if (!has(at_) || !isDigit(text_[at_])) return std::unexpected(syntaxError(context));
        while (has(at_) && isDigit(text_[at_])) ++at_;
        return {};
    };
    if (has(at_) && text_[at_] == '-') ++at_;
    if (has(at_) && text_[at_] == '0') {
        ++at_;
    } else {
        TRY(digits("in numeric literal"));
    }
    if (has(at_) && text_[at_] == '.') {
        ++at_;
        TRY(digits("after decimal point in numeric literal"));
    }
    if (has(at_) && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (has(at_) && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        TRY(digits("in exponent of numeric literal"));
    }
    return text_.substr(start, at_ - start);
}

Result<long> JSONCursor::escapedUnit(std::size_t at) {
    long unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = has(k) ? hexDigit(text_[k]) : -1;
        if (digit < 0) return std::unexpected(syntaxErrorAt(k, "in \\u hexadecimal character escape"));
        unit = unit * 16 + digit;
    }
    return unit;
}

// At a backslash inside a string. Go reads an escaped surrogate without its
// partner ("\ud83d" from a cut-off emoji) as U+FFFD, and so do we.
Status JSONCursor::appendEscape(std::string& out) {
    if (!has(at_ + 1)) return std::unexpected(syntaxErrorAt(at_ + 1, ""));
    const char kind = text_[at_ + 1];
    const char* simple = nullptr;
    switch (kind) {
        case '"': simple = "\""; break;
        case '\\': simple = "\\"; break;
        case '/': simple = "/"; break;
        case 'b': simple = "\b"; break;
        case 'f': simple = "\f"; break;
        case 'n': simple = "\n"; break;
        case 'r': simple = "\r"; break;
        case 't': simple = "\t"; break;
        case 'u': break;
        default: return std::unexpected(syntaxErrorAt(at_ + 1, "in string escape code"));
    }
    if (simple != nullptr) {
        out += simple;
        at_ += 2;
        return {};
    }
    const long unit = TRY(escapedUnit(at_));
    at_ += 6;
    if (isHighSurrogate(unit) && has(at_ + 1) && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
        const long next = TRY(escapedUnit(at_));
        if (isLowSurrogate(next)) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            at_ += 6;
            return {};
        }
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
        out += kReplacement;
    } else {
        appendUTF8(out, unit);
    }
    return {};
}

// At the opening quote. Every byte that is not part of a valid UTF-8
// sequence reads as U+FFFD, as in any lenient client.
Status JSONCursor::readStringTo(std::string& out) {
    // Runs of plain bytes are copied in bulk and a byte under 0x20 is refused. Each byte from 0x80
    // up goes to utf8SequenceLength, whose 0 is taken as no valid sequence.
    ++at_;
    for (;;) {
        const std::size_t start = at_;
        while (at_ < text_.size() && isPlain(text_[at_])) ++at_;
        out.append(text_.data() + start, at_ - start);
        if (!has(at_)) return std::unexpected(syntaxError(""));
        const char c = text_[at_];
        if (c == '"') {
            ++at_;
            return {};
        }
        if (c == '\\') {
            TRY(appendEscape(out));
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::unexpected(syntaxError("in string literal"));
        } else {
            has(at_ + 3);  // a sequence cut between two pieces is still whole
            if (const std::size_t len = utf8SequenceLength(text_, at_); len == 0) {
                out += kReplacement;
                ++at_;
            } else {
                out.append(text_.data() + at_, len);
                at_ += len;
            }
        }
    }
}

// Checks what readStringTo checks but keeps nothing. Escapes are checked only for their form, so
// surrogate pairing is not looked at, and bytes from 0x80 up pass, since readStringTo never
// refuses them either.
Status JSONCursor::skipString() {
    ++at_;
    for (;;) {
        while (at_ < text_.size() && isPlain(text_[at_])) ++at_;
        if (!has(at_)) return std::unexpected(syntaxError(""));
        const char c = text_[at_];
        if (c == '"') {
            ++at_;
            return {};
        }
        if (c == '\\') {
            const char kind = has(at_ + 1) ? text_[at_ + 1] : '\0';
            if (kind == 'u') {
                TRY(escapedUnit(at_));
                at_ += 6;
            } else if (kind != '\0' && std::string_view("\"\\/bfnrt").find(kind) != std::string_view::npos) {
                at_ += 2;
            } else {
                return std::unexpected(syntaxErrorAt(at_ + 1, "in string escape code"));
            }
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::unexpected(syntaxError("in string literal"));
        } else {
            ++at_;
        }
    }
}

Status JSONCursor::readString(std::string& out) {
    out.clear();
    TRY(readStringTo(out));
    // Short strings live inside the record; longer ones cost their size.
    if (out.size() > std::string().capacity()) TRY(charge(out.size()));
    return {};
}

Result<std::string_view> JSONCursor::readKey() {
    if (peek() != '"' || at_ >= text_.size()) {
        return std::unexpected(syntaxError("looking for beginning of object key string"));
    }
    // A key made only of plain bytes is returned as a view into text_, with no copy. Other keys
    // are decoded into key_. Either view lasts only until the next read.
    std::size_t end = at_ + 1;
    while (end < text_.size() && isPlain(text_[end])) ++end;
    if (end < text_.size() && text_[end] == '"') {
        const std::string_view key = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return key;
    }
    key_.clear();
    TRY(readStringTo(key_));
    return std::string_view(key_);
}

Status JSONCursor::skipValue() {
    return skipUntilDepth(depth_, true);
}

// Walks any value without keeping anything, one container at a time rather
// than by recursion, so nesting costs no stack.
Status JSONCursor::skipUntilDepth(int base, bool atValue) {
    auto keyAndColon = [&]() -> Status {
        if (peek() != '"' || at_ >= text_.size()) {
            return std::unexpected(syntaxError("looking for beginning of object key string"));
        }
        TRY(skipString());
        return expect(':', "after object key");
    };
    // atValue is false only on the first turn, when checkFromMark resumes after a value already
    // read; every later turn starts at a value.
    for (;; atValue = true) {
        const char c = atValue ? peek() : '\0';
        if (!atValue) {
            // Straight on to what closes the value just read.
        } else if (at_ >= text_.size()) {
            return std::unexpected(syntaxError(""));
        } else if (c == '{' || c == '[') {
            TRY(enter(c));
            // An empty container is a complete value at once. Otherwise the loop goes on to the
            // first element, past its key for an object.
            if (consume(c == '{' ? '}' : ']')) {
                leave();
            } else {
                if (c == '{') TRY(keyAndColon());
                continue;
            }
        } else if (c == '"') {
            TRY(skipString());
        } else if (c == 't') {
            TRY(readLiteral("true"));
        } else if (c == 'f') {
            TRY(readLiteral("false"));
        } else if (c == 'n') {
            TRY(readLiteral("null"));
        } else if (c == '-' || isDigit(c)) {
            TRY(readNumber());
        } else {
            return std::unexpected(syntaxError("looking for beginning of value"));
        }
        // A value is complete: close what it completes, up to the next one.
        for (;;) {
            // Skipping [1,{"a":2}] from depth 0: the 1 is read, then a comma, then the object is
            // entered and 2 read. Its '}' leaves to depth 1 and the ']' to depth 0, which is base,
            // so the skip returns.
            if (depth_ == base) return {};
            const bool object = inObject_[depth_];
            if (consume(',')) {
                if (object) TRY(keyAndColon());
                break;
            }
            TRY(expect(object ? '}' : ']', object ? "after object key:value pair" : "after array element"));
            leave();
        }
    }
}

// Names the kind of value at the cursor for a mismatch error, giving numbers by their text,
// without moving the cursor; anything unreadable is just "value".
std::string JSONCursor::describeNext() {
    switch (peek()) {
        case '"': return "string";
        case '[': return "array";
        case '{': return "object";
        case 't':
        case 'f': return "bool";
        case 'n': return "null";
        default: break;
    }
    const std::size_t at = at_;
    auto number = readNumber();
    at_ = at;
    return number ? numberText(*number) : "value";
}

Error JSONCursor::mismatch(std::string_view found, const JSONPath& path, std::string_view wanted) {
    // For example: json: cannot unmarshal string into field "spec.cpu" of type int.
    return Error("json: cannot unmarshal " + std::string(found) + " into field \"" + path.text() + "\" of type " +
                 std::string(wanted));
}

Error JSONCursor::mismatch(const JSONPath& path, std::string_view wanted) {
    return mismatch(describeNext(), path, wanted);
}

Status readValue(JSONCursor& cursor, std::string& out, const JSONPath& path) {
    const char next = cursor.peek();
    // A null leaves out as it was, without clearing it; only a string goes through readString,
    // which clears it.
    if (next == 'n') return cursor.readNull();
    if (next != '"') return std::unexpected(cursor.mismatch(path, "string"));
    return cursor.readString(out);
}

Status readValue(JSONCursor& cursor, std::int64_t& out, const JSONPath& path) {
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != '-' && !isDigit(next)) return std::unexpected(cursor.mismatch(path, "int"));
    const std::string_view number = TRY(cursor.readNumber());
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Fractions, exponents and whatever lies beyond int64 are no int.
    if (ec != std::errc() || end != number.data() + number.size()) {
        return std::unexpected(cursor.mismatch(numberText(number), path, "int"));
    }
    out = value;
    return {};
}

Status readValue(JSONCursor& cursor, bool& out, const JSONPath& path) {
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != 't' && next != 'f') return std::unexpected(cursor.mismatch(path, "bool"));
    return cursor.readBool(out);
}

Status readValue(JSONCursor& cursor, std::map<std::string, std::string>& out, const JSONPath& path) {
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != '{') return std::unexpected(cursor.mismatch(path, "object"));
    TRY(cursor.enter('{'));
    if (!cursor.consume('}')) {
        do {
            // The key is copied at once, because the view readKey returns dies with the next read.
            std::string key(TRY(cursor.readKey()));
            TRY(cursor.expect(':', "after object key"));
            std::string text;
            TRY(readValue(cursor, text, JSONPath{&path, key}));
            // A map node costs more than its two texts; book it like a record.
            TRY(cursor.charge(sizeof(std::pair<const std::string, std::string>) + 4 * sizeof(void*) + key.size()));
            // A null entry leaves text empty, so it is stored as an empty string. A key given
            // twice keeps its last value, since each entry assigns over the earlier one.
            out[std::move(key)] = std::move(text);
        } while (cursor.consume(','));
        TRY(cursor.expect('}', "after object key:value pair"));
    }
    cursor.leave();
    return {};
}

}  // namespace korvel
