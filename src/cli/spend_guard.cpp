/*
 * Reads a --max-spend value and refuses an order's estimate above the limit in force.
 * readSpendLimit turns the typed text into whole rupiah. checkSpend then uses that typed limit
 * when one is given, and otherwise the current profile's max_spend.
 */
#include "cli/spend_guard.hpp"

#include "cli/format.hpp"
#include "config/profile.hpp"

namespace korvel::cli {

std::expected<std::int64_t, UsageError> readSpendLimit(const std::string& value) {
    std::int64_t amount = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
    // from_chars stops at the first non-digit, so end must reach the string's end: "500k" reads
    // 500 and is still rejected, as are "0" and "-5".
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || amount <= 0) {
        const std::string message = "--max-spend takes a whole number of rupiah above 0, not '" + value + "'";
        return std::unexpected(UsageError{message, Error(message)});
    }
    return amount;
}

Status checkSpend(Console& console, std::int64_t estimate, std::optional<std::int64_t> typedLimit) {
    std::int64_t limit = 0;
    if (typedLimit) {
        limit = *typedLimit;
    } else {
        limit = TRY(config::loadProfileSettings(TRY(console.profileName()))).maxSpend;
    }
    // A limit of 0 or below means none is set, so every estimate passes; an estimate equal to the
    // limit also passes.
    if (limit <= 0 || estimate <= limit) return {};
    const std::string message =
        typedLimit ? "estimate " + formatIDR(estimate) + " is above the limit of " + formatIDR(limit) +
                         " given with --max-spend"
                   : "estimate " + formatIDR(estimate) + " is above this profile's limit of " + formatIDR(limit) +
                         "; raise max_spend or pass --max-spend N";
    console.printError("{}", message);
    return std::unexpected(failShown(message).error().withKind(ErrorKind::Refused));
}

}  // namespace korvel::cli
