/*
 * Recognizes an error notice among the server's messages; JSON is parsed only when the message
 * starts with an opening brace.
 */
#include "terminal/notice.hpp"

#include <nlohmann/json.hpp>

namespace korvel::terminal {

std::optional<std::string> errorNotice(std::string_view message) {
    const auto first = message.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || message[first] != '{') return std::nullopt;
    // Parsed without exceptions: malformed JSON yields a discarded value, which is not an object,
    // so such a message is shown as plain output.
    const auto value = nlohmann::json::parse(message, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto error = value.find("error");
    if (error == value.end() || !error->is_string()) return std::nullopt;
    auto text = error->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace korvel::terminal
