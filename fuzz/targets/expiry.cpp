// The expiry dates that service answers carry, as the details view shows them.
#include <chrono>
#include <string>

#include "cli/console.hpp"
#include "cli/commands/service/service.hpp"
#include "common/text.hpp"
#include "targets.hpp"

namespace korvel::fuzz {

void fuzzExpiry(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    using std::chrono::sys_days;
    // Days far apart within the clock's range, so dates meet both ends of it.
    for (const auto now : {sys_days(std::chrono::year{1970} / 1 / 1), sys_days(std::chrono::year{2025} / 3 / 1),
                           sys_days(std::chrono::year{2261} / 12 / 31)}) {
        const std::string shown = cli::formatExpiryWithDays(text, now + std::chrono::hours(13), cli::kColourPalette);
        // Whether the date was read or not, it is shown as it was written,
        // made safe for the terminal.
        require(text.empty() ? shown == "N/A" : shown.starts_with(prefixAtBoundary(terminalSafe(text), 10)),
                "an expiry is not shown from its own first ten bytes");
    }
}

}  // namespace korvel::fuzz
