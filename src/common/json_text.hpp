#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace korvel {

// Writes JSON the way every output of the program must look: two-space
// indentation when asked, <, > and & escaped as \u003c, \u003e and \u0026,
// U+2028 and U+2029 escaped, invalid UTF-8 replaced by U+FFFD. Objects keep
// the order of the value: use ordered_json for records (field order) and
// json for maps (sorted keys). Never throws.
std::string encodeJSON(const nlohmann::ordered_json& value, bool indent);
std::string encodeJSON(const nlohmann::json& value, bool indent);

// Appends `text` as a JSON string literal exactly as encodeJSON writes it,
// for output too large to go through a document first.
void appendJSONString(std::string& out, std::string_view text);

}  // namespace korvel
