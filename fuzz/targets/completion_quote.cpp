// A VPS name as bash completion inserts it after each quote a user may have
// opened, read back by the shell's quoting rules.
#include <optional>
#include <string>

#include "cli/completion/bash_quote.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

// What bash acts on when it stands outside any quote: word splitting,
// operators, expansions, globbing, history, a comment, and completion's
// own word breaks.
bool specialBare(char c) {
    return std::string_view(" \t\n|&;()<>$`*?[]{}~#!=:'\"\\").find(c) != std::string_view::npos;
}

// A small reader of one bash word: quotes and backslashes removed. Empty
// when the word would make bash do anything but read a literal: an
// unquoted special character, an expansion or history inside double
// quotes, a quote left open.
std::optional<std::string> readBack(std::string_view word) {
    enum class State { Bare, Single, Double } state = State::Bare;
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        switch (state) {
            case State::Bare:
                if (c == '\\') {
                    if (++i == word.size()) return std::nullopt;
                    out += word[i];
                } else if (c == '\'') {
                    state = State::Single;
                } else if (c == '"') {
                    state = State::Double;
                } else if (specialBare(c)) {
                    return std::nullopt;
                } else {
                    out += c;
                }
                break;
            case State::Single:
                if (c == '\'') {
                    state = State::Bare;
                } else {
                    out += c;
                }
                break;
            case State::Double:
                if (c == '"') {
                    state = State::Bare;
                } else if (c == '$' || c == '`' || c == '!') {
                    return std::nullopt;
                } else if (c == '\\' && i + 1 < word.size() &&
                           std::string_view("$`\"\\\n").find(word[i + 1]) != std::string_view::npos) {
                    out += word[++i];
                } else {
                    out += c;
                }
                break;
        }
    }
    if (state != State::Bare) return std::nullopt;
    return out;
}

}  // namespace

void fuzzCompletionQuote(const std::uint8_t* data, std::size_t size) {
    const std::string_view name = textOf(data, size);
    // Names holding a control byte are never offered.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return;
    }
    using cli::OpenQuote;
    const std::pair<OpenQuote, std::string_view> opened[] = {
        {OpenQuote::None, ""}, {OpenQuote::Double, "\""}, {OpenQuote::Single, "'"}};
    for (const auto& [open, quote] : opened) {
        // Readline puts the closing quote after the inserted text.
        std::string word(quote);
        word += cli::bashQuoted(name, open);
        word += quote;
        const auto read = readBack(word);
        require(read.has_value(), "the quoted name holds something bash would expand or act on");
        require(*read == name, "the quoted name reads back as another name");
    }
}

}  // namespace korvel::fuzz
