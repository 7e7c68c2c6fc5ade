#pragma once

#include <cstdint>
#include <string_view>

#include "cli/commands.hpp"

namespace korvel::cli {

// Monthly price in rupiah of a VPS: vCPU count, RAM in MB, storage in GB,
// bandwidth in Mbps. Validates nothing; products too large for 64 bits wrap
// around (two's complement) instead of trapping.
std::int64_t CalculateVPSPrice(std::int64_t cpu, std::int64_t ramMB, std::int64_t storageGB,
                               std::int64_t bandwidthMbps);

// RAM as billed: whole GB rounded up, at least 1.
std::int64_t billableRAMGB(std::int64_t ramMB);

// Charge for the complete 20 Mbps steps above the included 20 Mbps.
std::int64_t bandwidthCharge(std::int64_t bandwidthMbps);

// A size typed by the user, in MB: "512", "512M", "2G", "2 gb". Anything
// after the number other than G/GB leaves the number as MB; text that does
// not start with a number in 64-bit range gives 0.
std::int64_t parseSize(std::string_view text);

// Reads a count: optional blanks, an optional sign, decimal digits, stopping
// at the first other character ("2.5" reads 2). Returns false and leaves
// `target` untouched when the text does not start with a number in 64-bit
// range.
bool scanInteger(std::string_view text, std::int64_t& target);

// The price list, the calculator for one configuration, and their help.
void printPricingInfo();
Status calculateCustomPrice(const Args& args);

}  // namespace korvel::cli
