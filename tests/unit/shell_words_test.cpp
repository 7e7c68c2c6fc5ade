/*
 * Checks splitShellWords with two tables. Accepted texts split into words by shell quoting and
 * escaping rules, with no expansion and no operators. Refused texts each fail with one fixed
 * message.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/shell_words.hpp"

using korvel::splitShellWords;

namespace {

// A text and the words it must split into, in order.
struct SplitCase {
    const char* text;
    std::vector<std::string> words;
};

// An empty quoted pair still makes a word, and quoted and unquoted parts next to each other join
// into one word.
const SplitCase kSplitCases[] = {
    {"pass show korvel/work", {"pass", "show", "korvel/work"}},
    {"  \tpass\n\n show  ", {"pass", "show"}},
    {"single", {"single"}},
    // Quotes
    {"pass show 'korvel work'", {"pass", "show", "korvel work"}},
    {"echo \"a  b\"", {"echo", "a  b"}},
    {"a'b c'd", {"ab cd"}},
    {"a\"b\"'c'd", {"abcd"}},
    {"x '' \"\" y", {"x", "", "", "y"}},
    {"''", {""}},
    {"'a\\b' 'it\"s'", {"a\\b", "it\"s"}},
    {"\"it's\"", {"it's"}},
    // Backslash inside double quotes escapes only its five characters.
    {R"("\" \\ \$ \` \a \n")", {R"(" \ $ ` \a \n)"}},
    {"\"a\\\nb\"", {"ab"}},
    // Backslash outside quotes escapes anything.
    {R"(a\ b \'c \"d \\e \$f \x)", {"a b", "'c", "\"d", "\\e", "$f", "x"}},
    {"a\\\nb", {"ab"}},
    {"a \\\n b", {"a", "b"}},
    {"a\\\tb", {"a\tb"}},
    // Nothing is expanded and nothing is an operator.
    {"echo $HOME ~ *.txt", {"echo", "$HOME", "~", "*.txt"}},
    {"echo \"$HOME\" '$(id)' `id`", {"echo", "$HOME", "$(id)", "`id`"}},
    {"a;b | c && d > e # f", {"a;b", "|", "c", "&&", "d", ">", "e", "#", "f"}},
    {"VAR=1 cmd", {"VAR=1", "cmd"}},
};

// SCOPED_TRACE names the input on any failure. ASSERT stops before the result is read when the
// split failed.
TEST(SplitShellWords, SplitsAsAShellWithoutExpanding) {
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.text);
        const auto words = splitShellWords(c.text);
        ASSERT_TRUE(words) << words.error().text();
        EXPECT_EQ(*words, c.words);
    }
}

// A string_view is used so that inputs holding NUL bytes keep their full length.
struct RefusedCase {
    std::string_view text;
    const char* error;
};

// Unclosed quotes, a lone trailing backslash, NUL bytes and texts with no words are refused. A
// backslash-newline alone counts as no words.
const RefusedCase kRefusedCases[] = {
    {"pass show 'korvel/work", "a single quote is never closed"},
    {"'", "a single quote is never closed"},
    {"pass \"show", "a double quote is never closed"},
    {R"("a\")", "a double quote is never closed"},
    {"pass show\\", "a backslash at the end escapes nothing"},
    {"", "there are no words"},
    {" \t\n ", "there are no words"},
    {"\\\n", "there are no words"},
    {std::string_view("pass show\0 x", 12), "a NUL character cannot be part of a word"},
    {std::string_view("'a\0b'", 5), "a NUL character cannot be part of a word"},
};

// Each refused text must give an error whose text matches exactly.
TEST(SplitShellWords, RefusesUnclosedQuotesATrailingBackslashANulAndNoWords) {
    for (const auto& c : kRefusedCases) {
        SCOPED_TRACE(std::string(c.text));
        const auto words = splitShellWords(c.text);
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error().text(), c.error);
    }
}

}  // namespace
