#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::terminal {

// What a message from the server says when it is an error notice: a JSON
// object whose "error" is a non-empty text. Anything else is output to show
// as it is.
std::optional<std::string> errorNotice(std::string_view message);

}  // namespace korvel::terminal
