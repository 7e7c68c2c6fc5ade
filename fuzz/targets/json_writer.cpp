// The program's JSON writer: what it writes parses back to what it was given.
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"
#include "common/text.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

// The characters the writer promises never to leave bare.
bool hasBareSensitive(const std::string& text) {
    return text.find_first_of("<>&") != std::string::npos || text.find("\xE2\x80\xA8") != std::string::npos ||
           text.find("\xE2\x80\xA9") != std::string::npos;
}

template <typename Json>
void roundTrip(const Json& value) {
    for (const bool indent : {false, true}) {
        const std::string text = encodeJSON(value, indent);
        require(!hasBareSensitive(text), "the writer left <, >, & or U+2028/9 bare");
        const auto back = Json::parse(text, nullptr, false);
        require(!back.is_discarded(), "the writer's output does not parse");
        require(back == value, "the writer's output parses to another value");
    }
}

}  // namespace

void fuzzJSONWriter(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);

    // Any document the library accepts (it takes valid UTF-8 only).
    if (const auto value = nlohmann::ordered_json::parse(text, nullptr, false); !value.is_discarded()) {
        roundTrip(value);
        roundTrip(nlohmann::json(value));
    }

    // Any bytes as a text value: invalid UTF-8 comes back as U+FFFD, and the
    // streaming writer agrees with the document writer byte for byte.
    const std::string asText = encodeJSON(nlohmann::ordered_json(std::string(text)), false);
    std::string streamed;
    appendJSONString(streamed, text);
    require(streamed == asText, "appendJSONString and encodeJSON write a text differently");
    require(!hasBareSensitive(asText), "the writer left <, >, & or U+2028/9 bare in a text");
    const auto back = nlohmann::json::parse(asText, nullptr, false);
    require(back.is_string() && back.get<std::string>() == toValidUTF8(text),
            "a written text does not read back as its valid UTF-8 form");
}

}  // namespace korvel::fuzz
