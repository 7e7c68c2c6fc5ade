// The verbose trace of an answer, with the login's tokens masked.
#include <utility>

#include "api/records.hpp"
#include "api/trace_mask.hpp"
#include "targets.hpp"

namespace korvel::fuzz {

void fuzzTraceMask(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = textOf(data, size);
    const std::string masked = api::withCredentialsMasked(body);
    const auto login = api::decode<api::CLIAuthPollResponse>(body);
    if (!login) return;
    // A token the program would take from this answer must not be read back
    // from what the trace shows: whatever key spelling carried it was masked.
    const auto shown = api::decode<api::CLIAuthPollResponse>(masked);
    require(shown.has_value(), "a masked answer no longer decodes");
    for (const auto& [token, seen] : {std::pair{login->data.accessToken, shown->data.accessToken},
                                      std::pair{login->data.refreshToken, shown->data.refreshToken}}) {
        require(token.empty() || token == "[TOKEN]" || seen != token, "a token shows in the trace");
    }
}

}  // namespace korvel::fuzz
