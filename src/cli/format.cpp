/*
 * Shapes amounts, dates and table rules as text for display by several commands; each function
 * stands alone and keeps no state.
 */
#include "cli/format.hpp"

#include "common/text.hpp"

namespace korvel::cli {

std::string formatIDR(std::int64_t amount) {
    // Work on the unsigned magnitude so the most negative amount has one too.
    const std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount)
                                               : static_cast<std::uint64_t>(amount);
    const std::string digits = std::to_string(magnitude);
    std::string out = amount < 0 ? "Rp -" : "Rp ";
    // Takes the leading group's length before the dots. For example, 1234567 has 7 digits, 7 % 3 =
    // 1, so we get "1", then ".234" and ".567". Zero gives "Rp 0".
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out.push_back('.');
        out.append(digits, i, 3);
    }
    return out;
}

std::string formatDate(std::string_view dateTime) {
    return std::string(prefixAtBoundary(terminalSafe(dateTime), 10));
}

std::string rule(std::size_t width) {
    std::string line;
    // The box-drawing dash takes several bytes in UTF-8, so width counts characters, not bytes.
    for (std::size_t i = 0; i < width; ++i) line += "─";
    return line + "\n";
}

}  // namespace korvel::cli
