// How a VPS name goes onto a bash command line as one word.
#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

// The quote the user opened in the word being completed.
enum class OpenQuote { None, Double, Single };

// `name` as it goes onto a bash command line after `open` (readline then
// closes the quote): bash reads it back as the name itself and expands
// nothing in it. Bare, every byte that could mean something to bash gets a
// backslash; after ", a backslash goes before $ ` " and \ and each ! stands
// in single quotes outside it; after ', each ' closes, is escaped and opens
// again. The name must hold no control byte (such names are never offered).
std::string bashQuoted(std::string_view name, OpenQuote open);

}  // namespace korvel::cli
