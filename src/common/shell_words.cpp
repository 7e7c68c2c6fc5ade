#include "common/shell_words.hpp"

namespace korvel {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The characters a backslash inside double quotes takes away from the shell;
// before any other it stays a backslash.
bool escapableInDoubleQuotes(char c) {
    return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

}  // namespace

Result<std::vector<std::string>> splitShellWords(std::string_view text) {
    // An argument handed to a program ends at its first NUL, so a word
    // holding one would reach the program cut short.
    if (text.find('\0') != std::string_view::npos) return fail("a NUL character cannot be part of a word");
    std::vector<std::string> words;
    std::string word;
    // A pair of empty quotes is a word of its own, so "is a word open" is
    // kept apart from "has the word any character".
    bool inWord = false;
    std::size_t i = 0;
    auto endWord = [&] {
        if (inWord) words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (isBlank(c)) {
            endWord();
            ++i;
        } else if (c == '\\') {
            if (i + 1 == text.size()) return fail("a backslash at the end escapes nothing");
            // A backslash before a newline continues the line: both go, and
            // alone they start no word.
            if (text[i + 1] != '\n') {
                word += text[i + 1];
                inWord = true;
            }
            i += 2;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) return fail("a single quote is never closed");
            word.append(text.substr(i + 1, close - i - 1));
            inWord = true;
            i = close + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            for (;;) {
                if (i == text.size()) return fail("a double quote is never closed");
                const char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < text.size() && escapableInDoubleQuotes(text[i + 1])) {
                    if (text[i + 1] != '\n') word += text[i + 1];
                    i += 2;
                    continue;
                }
                word += d;
                ++i;
            }
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    endWord();
    if (words.empty()) return fail("there are no words");
    return words;
}

}  // namespace korvel
