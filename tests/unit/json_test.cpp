#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_decode.hpp"
#include "common/json_text.hpp"

using namespace korvel;

namespace {

TEST(ParseJSON, RepairsTextAsALenientClientWould) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = parseJSON(c.body);
        ASSERT_TRUE(parsed) << parsed.error().text();
        EXPECT_EQ((*parsed)["s"].get<std::string>(), c.want);
    }
}

TEST(ParseJSON, RepairsKeysToo) {
    auto parsed = parseJSON("{\"k\xff\":1,\"\\udc00\":2}");
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ((*parsed)["k\xEF\xBF\xBD"], 1);
    EXPECT_EQ((*parsed)["\xEF\xBF\xBD"], 2);
}

TEST(ParseJSON, TellsTruncationFromOtherFaults) {
    const struct {
        const char* body;
        const char* want;
    } cases[] = {
        {"", "unexpected end of JSON input"},
        {"  \r\n", "unexpected end of JSON input"},
        {"{", "unexpected end of JSON input"},
        {R"({"a":[1,2)", "unexpected end of JSON input"},
        {R"({"a":"\ud83d)", "unexpected end of JSON input"},
        {"{\"a\":\"\xff", "unexpected end of JSON input"},
        {"nul", "unexpected end of JSON input"},
        {"{]", "invalid JSON: "},
        {"{} {}", "invalid JSON: "},
        {"Bad Gateway", "invalid JSON: "},
        {"{\"a\":\"x\ny\"}", "invalid JSON: "},
        {"\xff", "invalid JSON: "},
    };
    for (const auto& c : cases) {
        auto parsed = parseJSON(c.body);
        ASSERT_FALSE(parsed) << c.body;
        EXPECT_EQ(parsed.error().text().rfind(c.want, 0), 0u) << c.body << " -> " << parsed.error().text();
    }
}

TEST(ObjectReader, DecodesListsOfScalarsAndNamesTheKeyOfABadElement) {
    const nlohmann::json object = nlohmann::json::parse(R"({"tags":["a",null,"c"],"ids":[1,"2"],"flags":[true]})");
    const ObjectReader reader(object, "data");

    std::vector<std::string> tags{"old"};
    ASSERT_TRUE(reader.field("tags", tags));
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "", "c"}));

    std::vector<bool> flags;
    EXPECT_TRUE(reader.field("FLAGS", flags));

    std::vector<std::int64_t> ids;
    auto status = reader.field("ids", ids);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), R"(json: cannot unmarshal string into field "data.ids" of type int)");
}

TEST(ObjectReader, LeavesFieldsOfAnAbsentOrNullKeyAlone) {
    const nlohmann::json object = nlohmann::json::parse(R"({"name":null})");
    const ObjectReader reader(object, "");
    std::string name = "kept", other = "kept";
    EXPECT_TRUE(reader.field("name", name));
    EXPECT_TRUE(reader.field("other", other));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(other, "kept");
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
        {"a percent sign", {{"a", "100% %s %d"}}, R"({"a":"100% %s %d"})"},
        {"a key with an ampersand", {{"a&b", 1}}, R"({"a\u0026b":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeJSON(c.value, false), c.want) << c.what;
}

TEST(EncodeJSON, IndentsByTwoBlanksWhenAsked) {
    const nlohmann::ordered_json value = {{"id", 7}, {"tags", {"a", "b"}}, {"none", nlohmann::ordered_json::array()}};
    EXPECT_EQ(encodeJSON(value, true),
              "{\n  \"id\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"none\": []\n}");
    EXPECT_EQ(encodeJSON(value, false), R"({"id":7,"tags":["a","b"],"none":[]})");
}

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
