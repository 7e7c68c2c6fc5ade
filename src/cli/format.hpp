#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text shapes shared by several commands.
namespace korvel::cli {

// Whole rupiah with "." between groups of three: "Rp 1.234.567", "Rp -5.000".
std::string formatIDR(std::int64_t amount);

// The first 10 bytes of a date-time text (its year-month-day part), as
// terminalSafe shows it and cut at a character boundary.
std::string formatDate(std::string_view dateTime);

// The horizontal line under and between table headings, then a newline.
std::string rule(std::size_t width);

}  // namespace korvel::cli
