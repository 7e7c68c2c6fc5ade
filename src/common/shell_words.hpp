#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace korvel {

// One line of text split into words as a POSIX shell splits a simple
// command, so a setting such as `pass show "korvel/work"` reads the way its
// writer expects: blanks (space, tab, newline) separate words; single quotes
// keep everything up to the next single quote; inside double quotes a
// backslash escapes only `"`, `\`, `$`, `` ` `` and newline; elsewhere a
// backslash escapes any character; a backslash before a newline joins the
// lines, as in a shell.
//
// Nothing is expanded and nothing is an operator: `$HOME`, `*`, `~`, `#`,
// `;`, `|`, `&`, `<` and `>` are characters of a word like any other. The
// words are an argument list handed to a program directly, never to a
// shell, so what a shell would do with them is never done.
//
// An unterminated quote, a backslash at the very end, a NUL character (no
// argument can hold one) and a text without any word are errors.
Result<std::vector<std::string>> splitShellWords(std::string_view text);

}  // namespace korvel
