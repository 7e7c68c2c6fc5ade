/*
 * Tests the JSON layer. decodeRecord fills a record whose static fields() lists key and member
 * pairs. On the way it repairs invalid UTF-8 and lone surrogates, tells truncated input from
 * malformed input, and refuses bodies that are too large or nested too deeply. encodeJSON and
 * appendJSONString write values with HTML-sensitive characters and line separators escaped. The
 * small structs here exist only to show what each decoded key lands in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_decode.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"

using namespace korvel;

namespace {

// A record with one text field, to see what a string decodes to.
struct Text {
    std::string s;
    // field binds the JSON key "s" to the member Text::s. decodeRecord reads only the keys listed
    // in this tuple.
    static constexpr auto fields() { return std::tuple{field("s", &Text::s)}; }
};

TEST(DecodeJSON, RepairsTextAsALenientClientWould) {
    const struct {
        const char* what;
        std::string body;
        std::string want;  // the value of "s"
    } cases[] = {
        {"valid text is kept", R"({"s":"caf\u00e9 \u6d4b ok"})", "caf\xC3\xA9 \xE6\xB5\x8B ok"},
        {"a stray continuation byte", "{\"s\":\"a\x80z\"}", "a\xEF\xBF\xBDz"},
        {"a cut-off sequence", "{\"s\":\"a\xE6\xB5\"}", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong encoding", "{\"s\":\"\xC0\xAF\"}", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an encoded surrogate", "{\"s\":\"\xED\xA0\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a paired surrogate escape", R"({"s":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {"a high surrogate alone", R"({"s":"a\ud83db"})", "a\xEF\xBF\xBD" "b"},
        {"a low surrogate alone", R"({"s":"\ude00"})", "\xEF\xBF\xBD"},
        {"a high surrogate before another escape", R"({"s":"\ud83d\u0041"})", "\xEF\xBF\xBD" "A"},
        {"two high surrogates then a low one", R"({"s":"\ud83d\ud83d\ude00"})",
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"an escaped backslash is no escape", R"({"s":"\\ud83d"})", "\\ud83d"},
        {"an escaped quote before a surrogate", R"({"s":"\"\ud83d"})", "\"\xEF\xBF\xBD"},
        {"the short escapes", R"({"s":"\b\f\n\r\t\/"})", "\b\f\n\r\t/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decodeRecord<Text>(c.body, "Text");
        // ASSERT returns from the whole test, so a decode failure stops the remaining cases.
        // SCOPED_TRACE names the case that failed.
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ(decoded->s, c.want);
    }
}

// Keys are matched after repair. The wire key "k" followed by byte 0xff must be declared as "k"
// plus U+FFFD, and the escaped lone low surrogate as U+FFFD alone.
struct OddKeys {
    std::int64_t invalid = 0;
    std::int64_t surrogate = 0;
    static constexpr auto fields() {
        return std::tuple{field("k\xEF\xBF\xBD", &OddKeys::invalid), field("\xEF\xBF\xBD", &OddKeys::surrogate)};
    }
};

TEST(DecodeJSON, RepairsKeysToo) {
    auto decoded = decodeRecord<OddKeys>("{\"k\xff\":1,\"\\udc00\":2}", "OddKeys");
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->invalid, 1);
    EXPECT_EQ(decoded->surrogate, 2);
}

// Input that stops before a value is complete reports truncation. This covers empty or blank text,
// an open object or list, a cut escape or number, a partial literal such as "nul", and an
// unterminated string even after an invalid byte. Complete but malformed text reports "invalid
// JSON: " followed by details. Examples are a raw newline in a string, a leading zero, a trailing
// comma, a bad escape, a missing colon, a second top-level value, and a misspelled literal.
TEST(DecodeJSON, TellsTruncationFromOtherFaults) {
    const struct {
        const char* body;
        const char* want;
    } cases[] = {
        {"", "unexpected end of JSON input"},
        {"  \r\n", "unexpected end of JSON input"},
        {"{", "unexpected end of JSON input"},
        {R"({"a":[1,2)", "unexpected end of JSON input"},
        {R"({"a":"\ud83d)", "unexpected end of JSON input"},
        {R"({"a":"\u12)", "unexpected end of JSON input"},
        {R"({"a":1.)", "unexpected end of JSON input"},
        {"{\"a\":\"\xff", "unexpected end of JSON input"},
        {"nul", "unexpected end of JSON input"},
        {"{]", "invalid JSON: "},
        {"{} {}", "invalid JSON: "},
        {"Bad Gateway", "invalid JSON: "},
        {"{\"a\":\"x\ny\"}", "invalid JSON: "},
        {"\xff", "invalid JSON: "},
        {R"({"a":01})", "invalid JSON: "},
        {R"({"a":[1,]})", "invalid JSON: "},
        {R"({"a":"\x"})", "invalid JSON: "},
        {R"({"a" 1})", "invalid JSON: "},
        {R"({"s":"ok","a":tru})", "invalid JSON: "},
    };
    for (const auto& c : cases) {
        auto decoded = decodeRecord<Text>(c.body, "Text");
        ASSERT_FALSE(decoded) << c.body;
        // rfind with position 0 can only match at the start, so comparing the result with 0 is a
        // prefix test. The details after "invalid JSON: " are left free.
        EXPECT_EQ(decoded.error().text().rfind(c.want, 0), 0u) << c.body << " -> " << decoded.error().text();
    }
}

// The non-empty defaults let a test see whether decoding touched a member: "old" and "kept"
// survive only if the key was skipped.
struct Inner {
    std::vector<std::string> tags{"old"};
    std::vector<std::int64_t> ids;
    std::string name = "kept";
    std::string other = "kept";
    static constexpr auto fields() {
        return std::tuple{field("tags", &Inner::tags), field("ids", &Inner::ids), field("name", &Inner::name),
                          field("other", &Inner::other)};
    }
};

struct Outer {
    Inner data;
    static constexpr auto fields() { return std::tuple{field("data", &Outer::data)}; }
};

TEST(DecodeJSON, DecodesListsOfScalarsAndNamesTheKeyOfABadElement) {
    // Key lookup ignores case, since "TAGS" fills tags, and a null list element becomes an empty
    // string.
    auto tags = decodeRecord<Outer>(R"({"data":{"TAGS":["a",null,"c"]}})", "Outer");
    ASSERT_TRUE(tags) << tags.error().text();
    EXPECT_EQ(tags->data.tags, (std::vector<std::string>{"a", "", "c"}));

    auto ids = decodeRecord<Outer>(R"({"data":{"tags":["a"],"ids":[1,"2"]}})", "Outer");
    ASSERT_FALSE(ids);
    // The error path names the list's key, "data.ids", with no element index, and calls the
    // element type int.
    EXPECT_EQ(ids.error().text(), R"(json: cannot unmarshal string into field "data.ids" of type int)");
}

TEST(DecodeJSON, LeavesFieldsOfAnAbsentOrNullKeyAlone) {
    // A null or absent key leaves the member's default in place. name stays "kept" and tags stays
    // {"old"} instead of being cleared.
    auto decoded = decodeRecord<Outer>(R"({"data":{"name":null,"tags":null}})", "Outer");
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->data.name, "kept");
    EXPECT_EQ(decoded->data.other, "kept");
    EXPECT_EQ(decoded->data.tags, (std::vector<std::string>{"old"}));
}

// Numbers the program never reads are only checked for their syntax: a
// member it ignores fails nothing, however large its value.
TEST(DecodeJSON, IgnoresNumbersOutOfRangeInMembersItDoesNotRead) {
    // The unread member is tried after "s", before it, and inside a list, so skipping works
    // wherever it appears.
    for (const char* body : {R"({"s":"x","zzz":1e999})", R"({"zzz":-1e999,"s":"x"})",
                             R"({"s":"x","zzz":[123456789012345678901234567890]})"}) {
        auto decoded = decodeRecord<Text>(body, "Text");
        ASSERT_TRUE(decoded) << body << " -> " << decoded.error().text();
        EXPECT_EQ(decoded->s, "x");
    }
}

// Messages never carry a library's tags nor echo a huge offending text.
TEST(DecodeJSON, KeepsErrorTextsShortWhateverTheBody) {
    // Five million characters each, built into four shapes: a huge number in an int list, garbage
    // after a list element, a huge number for a text member, and a raw newline ending a huge
    // string. Each error must stay under 200 characters and must not carry the "json.exception"
    // tag that nlohmann's messages use.
    const std::string hugeNumber(5'000'000, '7');
    const std::string bodies[] = {
        R"({"data":{"ids":[)" + hugeNumber + "]}}",
        R"({"data":{"ids":[1)" + std::string(5'000'000, 'x') + "]}}",
        R"({"data":{"name":)" + hugeNumber + "}}",
        "{\"data\":\"" + std::string(5'000'000, 'y') + "\n\"}",
    };
    for (const auto& body : bodies) {
        auto decoded = decodeRecord<Outer>(body, "Outer");
        ASSERT_FALSE(decoded);
        const std::string& text = decoded.error().text();
        EXPECT_LT(text.size(), 200u) << text.substr(0, 300);
        EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    }
}

// Hostile answers of a few megabytes that would need gigabytes as records,
// or nest beyond reason, are refused before anything is allocated for them.
TEST(DecodeJSON, RefusesAnswersTooLargeOrTooDeepForTheirSize) {
    // Two million empty strings take about 6 MB of text (3 bytes each after the first) but would
    // need two million std::string objects. The decoder must refuse this from the text's shape
    // rather than by building the list.
    std::string manyEmpty = R"({"data":{"tags":[)";
    for (int i = 0; i < 2'000'000; ++i) manyEmpty += i == 0 ? "\"\"" : ",\"\"";
    manyEmpty += "]}}";
    const std::string deepList = R"({"data":{"ids":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
    // Deep nesting in a member that is never read is refused too, so the depth check covers the
    // whole text and not only decoded members.
    const std::string deepIgnored = R"({"zzz":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    const std::string* bodies[] = {&manyEmpty, &deepList, &deepIgnored};
    for (const std::string* body : bodies) {
        auto decoded = decodeRecord<Outer>(*body, "Outer");
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().text(), kTooLargeOrDeep);
    }
    // Within the bounds, the same shapes decode.
    auto fewEmpty = decodeRecord<Outer>(R"({"data":{"tags":["","",""]},"zzz":[[[{"a":[]}]]]})", "Outer");
    ASSERT_TRUE(fewEmpty) << fewEmpty.error().text();
    EXPECT_EQ(fewEmpty->data.tags.size(), 3u);
}

// The limit is the documented one, counted over the whole text: the outer
// object is the first level.
TEST(DecodeJSON, DecodesExactlyTheDocumentedNestingDepth) {
    // Builds head, then (total - levelsOfHead) opening and closing brackets, then tail, so total
    // counts the head's own levels. For the first place the outer object and "data" make 2 levels,
    // so a total of 512 adds 510 list levels and 513 adds 511.
    auto nested = [](std::string_view head, int levelsOfHead, int total, std::string_view tail) {
        const int lists = total - levelsOfHead;
        return std::string(head) + std::string(lists, '[') + std::string(lists, ']') + std::string(tail);
    };
    const struct {
        const char* where;
        std::string_view head;
        int levelsOfHead;
        std::string_view tail;
    } places[] = {
        {"inside the member that is read", R"({"data":{"tags":["a"],"zzz":)", 2, "}}"},
        {"inside a member that is ignored", R"({"zzz":)", 1, R"(,"data":{"tags":["a"]}})"},
    };
    for (const auto& p : places) {
        auto atLimit = decodeRecord<Outer>(nested(p.head, p.levelsOfHead, kMaxJSONDepth, p.tail), "Outer");
        ASSERT_TRUE(atLimit) << p.where << ": " << atLimit.error().text();
        EXPECT_EQ(atLimit->data.tags, std::vector<std::string>{"a"}) << p.where;
        auto beyond = decodeRecord<Outer>(nested(p.head, p.levelsOfHead, kMaxJSONDepth + 1, p.tail), "Outer");
        ASSERT_FALSE(beyond) << p.where;
        EXPECT_EQ(beyond.error().text(), kTooLargeOrDeep) << p.where;
    }
    // Pinning the value makes any change to kMaxJSONDepth fail here as well as in the bounds
    // above.
    EXPECT_EQ(kMaxJSONDepth, 512);
}

TEST(EncodeJSON, EscapesAsGoClientsDo) {
    const struct {
        const char* what;
        nlohmann::ordered_json value;
        const char* want;
    } cases[] = {
        {"HTML-sensitive characters", {{"a", "<b> & </b>"}}, R"({"a":"\u003cb\u003e \u0026 \u003c/b\u003e"})"},
        {"line and paragraph separators", {{"a", "x\xE2\x80\xA8y\xE2\x80\xA9z"}}, R"({"a":"x\u2028y\u2029z"})"},
        {"other punctuation in the same block stays", {{"a", "\xE2\x80\xA6"}}, "{\"a\":\"\xE2\x80\xA6\"}"},
        {"invalid UTF-8", {{"a", "x\xFFy"}}, "{\"a\":\"x\xEF\xBF\xBDy\"}"},
        {"one U+FFFD for each byte of a cut-off sequence", {{"a", "x\xE6\xB5"}},
         "{\"a\":\"x\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {"the same in a key", {{"k\xE6\xB5", 1}}, "{\"k\xEF\xBF\xBD\xEF\xBF\xBD\":1}"},
        {"a percent sign", {{"a", "100% %s %d"}}, R"({"a":"100% %s %d"})"},
        {"a key with an ampersand", {{"a&b", 1}}, R"({"a\u0026b":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeJSON(c.value, false), c.want) << c.what;
}

// Large lists are written string by string: each string must come out as
// the document writer would write it.
TEST(EncodeJSON, AStringAppendedAloneIsWrittenAsInADocument) {
    // The list includes an empty string, every short escape, DEL, control bytes, separators and
    // invalid sequences, so the fast path must match the document writer in each of these cases.
    const std::string texts[] = {"", "plain", "<b> & </b>", "q\"uote\\back/slash", "\b\f\n\r\t\x01\x1f\x7f",
                                 "x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x80\xA6", "x\xFFy", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                 "%s {} %d", "\xF6\xF2\xB7", "a\xE6\xB5"};
    for (const auto& text : texts) {
        std::string out = "[";
        appendJSONString(out, text);
        // appendJSONString adds one quoted string to an existing buffer, so wrapping it in "[" and
        // "]" must equal encoding a one-element array.
        EXPECT_EQ(out + "]", encodeJSON(nlohmann::json::array({text}), false)) << text;
    }
}

TEST(EncodeJSON, IndentsByTwoBlanksWhenAsked) {
    const nlohmann::ordered_json value = {{"id", 7}, {"tags", {"a", "b"}}, {"none", nlohmann::ordered_json::array()}};
    // Pretty output indents two blanks per level and puts ": " after each key. An empty array
    // stays "[]", and there is no trailing newline. Compact output has no whitespace at all.
    EXPECT_EQ(encodeJSON(value, true),
              "{\n  \"id\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"none\": []\n}");
    EXPECT_EQ(encodeJSON(value, false), R"({"id":7,"tags":["a","b"],"none":[]})");
}

// encodeJSON writes keys in the value's own order. ordered_json keeps insertion order (zeta
// first), while nlohmann::json stores keys sorted (alpha first).
TEST(EncodeJSON, RecordsKeepFieldOrderAndMapsSortTheirKeys) {
    nlohmann::ordered_json record;
    record["zeta"] = 1;
    record["alpha"] = 2;
    nlohmann::json map;
    map["zeta"] = 1;
    map["alpha"] = 2;
    EXPECT_EQ(encodeJSON(record, false), R"({"zeta":1,"alpha":2})");
    EXPECT_EQ(encodeJSON(map, false), R"({"alpha":2,"zeta":1})");
}

}  // namespace
