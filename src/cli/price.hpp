#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"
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

// A value too large to price or to send: its red line (the error's text
// with a capital first letter), and the error itself returned.
Status reportTooLarge(Console& console, const Error& error);

// A size option's value in MB, or the usage error naming it.
Parsed<std::int64_t> readSizeOption(const std::string& value);

// The vCPU, RAM and storage lines of the tariff as help pages show them.
std::string tariffHelpLines();

}  // namespace korvel::cli
