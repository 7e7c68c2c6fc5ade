#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/chunk_source.hpp"
#include "common/error.hpp"
#include "common/json_fields.hpp"
#include "common/text.hpp"

namespace korvel {

// Lenient decoding of JSON answers straight into records, without building a
// document first: unknown keys are skipped, missing keys and nulls leave the
// field untouched (its zero value), a key without an exact match is matched
// regardless of ASCII letter case (an exact key always wins), and a value of
// the wrong type is an error naming the key. Invalid UTF-8 and unpaired
// UTF-16 surrogate escapes inside strings read as U+FFFD.
//
// Answers come from a server we do not control, so decoding is bounded: the
// text is checked whole before anything is allocated, nesting deeper than
// kMaxJSONDepth is refused, and the records may take at most a few times the
// size of the text (a list of ten million "{}" would otherwise need
// gigabytes); a list is weighed before it is allocated.
//
// A text may also arrive in pieces (decodeRecordFrom): it is then read as it
// comes, and a decoding that fails goes on checking the rest of the text, so
// the error is the one the whole text would have given.

inline constexpr int kMaxJSONDepth = 512;
inline constexpr std::string_view kTooLargeOrDeep = "answer too large or too deep";

// Where a value sits, for error texts only: "data.transactions.amount".
// List elements share their list's path.
struct JSONPath {
    const JSONPath* parent = nullptr;
    std::string_view key;

    std::string text() const;
};

// A read position in a JSON text. Every read skips the blanks before it.
class JSONCursor {
public:
    explicit JSONCursor(std::string_view text);
    // Reads the text as `source` gives it. Only what the current list
    // element needs is kept; a failure of the source reads as the text's end
    // and is kept in sourceFailure().
    explicit JSONCursor(ChunkSource source);

    const std::optional<Error>& sourceFailure() const { return sourceFailure_; }

    // How far into the text the cursor is.
    std::size_t position() const { return at_; }
    // The first byte of the next token, or '\0' at the end of the text.
    char peek();
    // Consumes `c` when it is next.
    bool consume(char c);
    Status expect(char c, std::string_view context);

    // Whether the whole text is one JSON value, nested within the limit.
    // Leaves the position where it was.
    Status validate();

    Status readNull();
    Status readString(std::string& out);
    // A key, as a view into the text or into a buffer reused by the next key.
    Result<std::string_view> readKey();
    // The text of a number (its syntax checked).
    Result<std::string_view> readNumber();
    Status readBool(bool& out);
    Status skipValue();
    // The number of elements of the list that starts next; does not move.
    Result<std::size_t> countElements();

    // Entering and leaving a list or an object, with the depth bounded.
    Status enter(char open);
    void leave() { --depth_; }

    // Books memory that decoding is about to keep.
    Status charge(std::size_t bytes);

    // Where a long list's reader stands: before one of its elements, or past
    // its end. What lies before may be forgotten; checkFromMark() starts
    // there.
    void markBeforeValue() { mark(true); }
    void markAfterValue() { mark(false); }
    // Checks the text from the last mark (or its start) to its end, as
    // validate() would have: the first syntax error, or none.
    Status checkFromMark();
    // The text has nothing but blanks left.
    Status expectEnd();

    // "json: cannot unmarshal <next value> into field "<path>" of type <wanted>".
    Error mismatch(const JSONPath& path, std::string_view wanted);
    Error mismatch(std::string_view found, const JSONPath& path, std::string_view wanted);
    // What the next value is, as type errors name it ("number 1.5", "array").
    std::string describeNext();

private:
    struct Mark {
        std::size_t at = 0;
        int depth = 0;
        std::bitset<kMaxJSONDepth + 1> inObject;
        bool beforeValue = true;
    };

    // Whether the byte at `at` is there, reading more of the source if it
    // has more.
    bool has(std::size_t at) { return at < text_.size() || fill(at); }
    bool fill(std::size_t at);
    void mark(bool beforeValue);
    // Skips to the end of the container at depth `base`: first a value when
    // one starts next, then whatever closes what it completes.
    Status skipUntilDepth(int base, bool atValue);

    Error syntaxError(std::string_view context) const { return syntaxErrorAt(at_, context); }
    Error syntaxErrorAt(std::size_t at, std::string_view context) const;
    Status readStringTo(std::string& out);
    Status skipString();
    Status readLiteral(std::string_view word);
    Status appendEscape(std::string& out);
    Result<long> escapedUnit(std::size_t at);

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::size_t budget_;
    std::string key_;
    // Which open containers are objects, by depth.
    std::bitset<kMaxJSONDepth + 1> inObject_;

    // Reading from a source: the text not yet forgotten, which text_ views.
    ChunkSource source_;
    std::string window_;
    bool sourceEnded_ = true;
    std::optional<Error> sourceFailure_;
    Mark mark_;
};

Status readValue(JSONCursor& cursor, std::string& out, const JSONPath& path);
Status readValue(JSONCursor& cursor, std::int64_t& out, const JSONPath& path);
Status readValue(JSONCursor& cursor, bool& out, const JSONPath& path);
// An object of text members read as a map (null reads as empty text); any
// other member fails the whole object.
Status readValue(JSONCursor& cursor, std::map<std::string, std::string>& out, const JSONPath& path);
template <typename T>
Status readValue(JSONCursor& cursor, std::vector<T>& out, const JSONPath& path);

// A list handed on one element at a time, so that a reader keeping only a
// little of each element never holds all of a long list's full records, and
// a text read from a source never holds all of its elements' text.
template <typename T>
struct StreamedList {
    std::function<void(T&&)> take;
};
template <typename T>
Status readValue(JSONCursor& cursor, StreamedList<T>& out, const JSONPath& path);
template <JSONRecord T>
Status readValue(JSONCursor& cursor, T& out, const JSONPath& path);

namespace detail {

template <JSONRecord T>
constexpr auto kFieldKeys =
    std::apply([](const auto&... each) { return std::array<std::string_view, sizeof...(each)>{each.key...}; },
               T::fields());

template <JSONRecord T>
Status readField(JSONCursor& cursor, T& out, std::size_t index, const JSONPath& path) {
    Status status;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... each) {
            // The fold stops at the field it read; its value says nothing more.
            static_cast<void>(
                ((i++ == index ? (status = readValue(cursor, out.*each.member, JSONPath{&path, each.key}), true)
                               : false) ||
                 ...));
        },
        T::fields());
    return status;
}

}  // namespace detail

template <typename T>
Status readValue(JSONCursor& cursor, std::vector<T>& out, const JSONPath& path) {
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != '[') return std::unexpected(cursor.mismatch(path, "list"));
    // Counted first so the list is allocated once, and only after its size
    // has been weighed against the text that carries it.
    const std::size_t count = TRY(cursor.countElements());
    TRY(cursor.charge(count * sizeof(T)));
    out = std::vector<T>();
    out.reserve(count);
    TRY(cursor.enter('['));
    if (!cursor.consume(']')) {
        do {
            TRY(readValue(cursor, out.emplace_back(), path));
        } while (cursor.consume(','));
        TRY(cursor.expect(']', "after array element"));
    }
    cursor.leave();
    return {};
}

template <typename T>
Status readValue(JSONCursor& cursor, StreamedList<T>& out, const JSONPath& path) {
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != '[') return std::unexpected(cursor.mismatch(path, "list"));
    TRY(cursor.enter('['));
    if (!cursor.consume(']')) {
        do {
            // Each element is weighed as if it were kept whole, so the bound
            // stays the one the whole list would meet; it is not counted
            // first, which would need all of its text at once.
            TRY(cursor.charge(sizeof(T)));
            cursor.markBeforeValue();
            T element{};
            TRY(readValue(cursor, element, path));
            out.take(std::move(element));
        } while (cursor.consume(','));
        TRY(cursor.expect(']', "after array element"));
    }
    cursor.leave();
    cursor.markAfterValue();
    return {};
}

template <JSONRecord T>
Status readValue(JSONCursor& cursor, T& out, const JSONPath& path) {
    constexpr auto& keys = detail::kFieldKeys<T>;
    static_assert(keys.size() <= 64);
    const char next = cursor.peek();
    if (next == 'n') return cursor.readNull();
    if (next != '{') return std::unexpected(cursor.mismatch(path, "object"));
    TRY(cursor.enter('{'));
    std::uint64_t exactKeys = 0, foldedKeys = 0;
    if (!cursor.consume('}')) {
        do {
            const std::string_view key = TRY(cursor.readKey());
            std::size_t index = keys.size();
            bool exact = false;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] == key) {
                    index = i;
                    exact = true;
                    break;
                }
            }
            for (std::size_t i = 0; index == keys.size() && i < keys.size(); ++i) {
                if (equalFoldASCII(keys[i], key)) index = i;
            }
            TRY(cursor.expect(':', "after object key"));
            const std::uint64_t bit = index < keys.size() ? std::uint64_t{1} << index : 0;
            // A case variant never overrides the exact key, nor an earlier variant.
            if (bit == 0 || (!exact && ((exactKeys | foldedKeys) & bit) != 0)) {
                TRY(cursor.skipValue());
            } else {
                TRY(detail::readField(cursor, out, index, path));
                (exact ? exactKeys : foldedKeys) |= bit;
            }
        } while (cursor.consume(','));
        TRY(cursor.expect('}', "after object key:value pair"));
    }
    cursor.leave();
    return {};
}

// Decodes a whole text into `record`, which keeps what the text leaves out;
// `typeName` names the record when the text is no object. Never throws.
template <JSONRecord T>
Status decodeRecordInto(std::string_view text, T& record, std::string_view typeName) {
    try {
        JSONCursor cursor(text);
        TRY(cursor.validate());
        const char next = cursor.peek();
        if (next == 'n') return {};
        if (next != '{') {
            return fail("json: cannot unmarshal " + cursor.describeNext() + " into value of type " +
                        std::string(typeName));
        }
        return readValue(cursor, record, JSONPath{});
    } catch (const std::bad_alloc&) {
        return fail(std::string(kTooLargeOrDeep));
    } catch (const std::exception& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
}

// Decodes a text read from `source` into `record`, as decodeRecordInto does
// the whole text, with the same errors; a failure of the source is the
// error then.
template <JSONRecord T>
Status decodeRecordFrom(ChunkSource source, T& record, std::string_view typeName) {
    try {
        JSONCursor cursor(std::move(source));
        auto decoded = [&]() -> Status {
            const char next = cursor.peek();
            if (next == 'n') {
                TRY(cursor.readNull());
            } else if (next != '{') {
                return fail("json: cannot unmarshal " + cursor.describeNext() + " into value of type " +
                            std::string(typeName));
            } else {
                TRY(readValue(cursor, record, JSONPath{}));
            }
            return cursor.expectEnd();
        }();
        // The text was not checked first: whatever stopped the decoding, an
        // error in the text from there on comes first, as it would have.
        if (!decoded) {
            if (auto checked = cursor.checkFromMark(); !checked) decoded = std::move(checked);
        }
        if (const auto& failure = cursor.sourceFailure()) return std::unexpected(*failure);
        return decoded;
    } catch (const std::bad_alloc&) {
        return fail(std::string(kTooLargeOrDeep));
    } catch (const std::exception& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
}

template <JSONRecord T>
Result<T> decodeRecord(std::string_view text, std::string_view typeName) {
    T record{};
    TRY(decodeRecordInto(text, record, typeName));
    return record;
}

}  // namespace korvel
