#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvel::sandbox {

// "%2F" and "+" decoded; a broken escape is kept as it stands.
std::string percentDecode(std::string_view text);

// Splits a request target into its path and its decoded query members.
void splitTarget(std::string_view target, std::string& path, std::map<std::string, std::string>& query);

}  // namespace korvel::sandbox
