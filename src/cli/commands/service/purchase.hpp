#pragma once

// What upgrade and extend share: both find the VPS, show a price, ask, and
// pay from credits.

#include <cstdint>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// The lookup of the paying commands, which word the not-found case
// themselves ("VPS '<name>' not found" in red).
Result<api::VPS> findVPSToPayFor(Console& console, api::Client& client, const std::string& name);

// A refusal with "success" false: the service's "error", else its
// "message", else the command's own words.
template <typename Answer>
Error refusalOf(const Answer& answer, std::string_view fallback) {
    const std::string& text = !answer.error.empty() ? answer.error : answer.message;
    return Error(text.empty() ? std::string(fallback) : text).withKind(ErrorKind::Refused);
}

// What a purchase from credits cost: the service's figure when it gives
// one above 0, else korvel's own. An "invoice_url" beside a success is the
// paid invoice's address, not a bill, and is not shown.
inline std::int64_t amountPaid(std::int64_t answered, std::int64_t estimated) {
    return answered > 0 ? answered : estimated;
}

}  // namespace korvel::cli
