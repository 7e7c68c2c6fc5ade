// What a session shows of each message the server sends.
#include <nlohmann/json.hpp>

#include "targets.hpp"
#include "terminal/notice.hpp"

namespace korvel::fuzz {

void fuzzServerMessage(const std::uint8_t* data, std::size_t size) {
    const std::string_view message = textOf(data, size);
    const auto notice = terminal::errorNotice(message);
    if (!notice) return;
    // Only an object's own non-empty "error" text is shown as an error.
    const auto value = nlohmann::json::parse(message, nullptr, false);
    require(!notice->empty() && value.is_object() && value.value("error", std::string()) == *notice,
            "a message is shown as an error it does not carry");
}

}  // namespace korvel::fuzz
