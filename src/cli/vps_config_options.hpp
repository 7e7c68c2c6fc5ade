#pragma once

// The options of a VPS's configuration (--cpu, --ram, --storage,
// --bandwidth) shared by the price calculator and the order, the readers of
// their values, and the tariff lines of both help pages.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cli/args.hpp"
#include "cli/options.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {

// A value an option cannot take, refused before anything is priced or
// sent: "Invalid --cpu value '-2': <rule>", and the error
// "invalid --cpu value: -2".
UsageError invalidValue(std::string_view option, const std::string& typed, std::string_view rule);

// A size option's value in MB, or the usage error naming it (with no red
// line: the error says it all).
Parsed<std::int64_t> readSizeOption(const std::string& value);

// The readers of a configuration to price or order, where 0 and an
// unreadable value mean the default and a negative value is refused naming
// the option. A count that cannot be read gives `current` back; a size is
// in MB.
Parsed<std::int64_t> readCountOption(std::string_view option, const std::string& typed, std::int64_t current);
Parsed<std::int64_t> readSizeOption(std::string_view option, const std::string& typed);

// The vCPU, RAM and storage lines of the tariff as the help pages of price
// and create show them.
std::string tariffHelpLines();

// Only an exact 0 (absent, typed 0 or unreadable) takes the default.
void applyConfigDefaults(pricing::VPSConfig& config);

// The help texts differ a little between the commands.
struct VPSConfigHelp {
    std::string cpu, ram, storage, bandwidth;
};

// The order reads its bandwidth as a size ("1G" is 1024 Mbps); the price
// calculator as a plain count.
enum class BandwidthValue { Count, Size };

template <typename Options>
OptionList<Options> vpsConfigOptions(pricing::VPSConfig Options::*config, VPSConfigHelp help,
                                     BandwidthValue bandwidth) {
    using Applied = std::expected<void, UsageError>;
    return {
        {{"--cpu", "-c", "count", std::move(help.cpu)},
         [config](Options& options, const std::string& value) -> Applied {
             pricing::VPSConfig& target = options.*config;
             target.vcpu = TRY(readCountOption("--cpu", value, target.vcpu));
             return {};
         }},
        {{"--ram", "-r", "size", std::move(help.ram)},
         [config](Options& options, const std::string& value) -> Applied {
             (options.*config).ramMB = TRY(readSizeOption("--ram", value));
             return {};
         }},
        {{"--storage", "-s", "size", std::move(help.storage)},
         [config](Options& options, const std::string& value) -> Applied {
             (options.*config).storageGB = TRY(readSizeOption("--storage", value)) / pricing::kMBPerGB;
             return {};
         }},
        {{"--bandwidth", "-b", "mbps", std::move(help.bandwidth)},
         [config, bandwidth](Options& options, const std::string& value) -> Applied {
             pricing::VPSConfig& target = options.*config;
             if (bandwidth == BandwidthValue::Size) {
                 target.bandwidthMbps = TRY(readSizeOption("--bandwidth", value));
             } else {
                 target.bandwidthMbps = TRY(readCountOption("--bandwidth", value, target.bandwidthMbps));
             }
             return {};
         }},
    };
}

}  // namespace korvel::cli
