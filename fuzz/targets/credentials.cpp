// The stored login as read back from the credentials file.
#include <algorithm>
#include <string>

#include "common/json_decode.hpp"
#include "config/config.hpp"
#include "targets.hpp"

namespace korvel::fuzz {

void fuzzCredentials(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    if (const auto config = decodeRecord<config::Config>(text, "Config"); !config) {
        require(config.error().text().find("json.exception") == std::string::npos, "a library tag in an error");
    }
    const auto credentials = decodeRecord<config::Credentials>(text, "Credentials");
    if (!credentials) {
        require(credentials.error().text().find("json.exception") == std::string::npos, "a library tag in an error");
        return;
    }
    // Nothing that could end a header line passes as a token.
    const std::string& token = credentials->accessToken;
    const bool control = std::any_of(token.begin(), token.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
    require(config::validateToken(token).has_value() == !control, "the token check lets a control byte pass");
    if (control) return;
    // A login that may be stored reads back as it was written, expiry included.
    const auto again = decodeRecord<config::Credentials>(config::encodeCredentials(*credentials), "Credentials");
    require(again && again->accessToken == token && again->refreshToken == credentials->refreshToken &&
                again->email == credentials->email && again->expiresAt == credentials->expiresAt,
            "stored credentials do not read back as they were");
}

}  // namespace korvel::fuzz
