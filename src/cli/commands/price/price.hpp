#pragma once

// `korvel price`: the price list, or the monthly price of one configuration.

#include <vector>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {

struct PriceOptions {
    bool showTable = false;     // no arguments: the price list
    pricing::VPSConfig config;  // otherwise the calculator's, defaults applied
};

// Options are matched whole; a value is the next argument whatever it looks
// like; anything else is skipped, a help flag too. Fails only for a size in
// GB too large to have a 64-bit number of MB, or a negative value.
Parsed<PriceOptions> parsePrice(const Args& args);
Status runPrice(const PriceOptions& options, Console& console);
std::vector<HelpSection> priceHelp();
std::vector<OptionInfo> priceOptionInfo();

}  // namespace korvel::cli
