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
// like; anything else is skipped. Never fails.
Parsed<PriceOptions> parsePrice(const Args& args);
Status runPrice(const PriceOptions& options, Console& console);
std::vector<HelpSection> priceHelp();

// The vCPU, RAM and storage lines of the tariff as help pages show them.
std::string tariffHelpLines();

}  // namespace korvel::cli
