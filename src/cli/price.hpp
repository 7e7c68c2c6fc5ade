#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {

struct PriceOptions {
    bool showTable = false;     // no arguments: the price list
    pricing::VPSConfig config;  // otherwise the calculator's, defaults applied
};

// Options are matched whole; a value is the next argument whatever it looks
// like; anything else is skipped. Fails only for a size in GB too large to
// have a 64-bit number of MB.
Parsed<PriceOptions> parsePrice(const Args& args);
Status runPrice(const PriceOptions& options, Console& console);
std::vector<HelpSection> priceHelp();

// A size option's value in MB, or the usage error naming it (with no red
// line: the error says it all).
Parsed<std::int64_t> readSizeOption(const std::string& value);

// A value an option cannot take, refused before anything is priced or
// sent: "Invalid --cpu value '-2': <rule>", and the error
// "invalid --cpu value: -2".
UsageError invalidValue(std::string_view option, const std::string& typed, std::string_view rule);

// The readers of a configuration to price or order, where 0 and an
// unreadable value mean the default and a negative value is refused naming
// the option. A count that cannot be read gives `current` back; a size is
// in MB.
Parsed<std::int64_t> readCountOption(std::string_view option, const std::string& typed, std::int64_t current);
Parsed<std::int64_t> readSizeOption(std::string_view option, const std::string& typed);

// The vCPU, RAM and storage lines of the tariff as help pages show them.
std::string tariffHelpLines();

}  // namespace korvel::cli
