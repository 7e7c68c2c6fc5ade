// The configuration readers shared by price and create, and their tariff lines.
#include "cli/vps_config_options.hpp"

#include <fmt/format.h>

#include "cli/format.hpp"

namespace korvel::cli {

UsageError invalidValue(std::string_view option, const std::string& typed, std::string_view rule) {
    return {fmt::format("Invalid {} value '{}': {}", option, typed, rule),
            Error(fmt::format("invalid {} value: {}", option, typed))};
}

Parsed<std::int64_t> readSizeOption(const std::string& value) {
    auto size = pricing::parseSize(value);
    // The error names the value already; a red line would only repeat it.
    if (!size) return std::unexpected(UsageError{"", size.error()});
    return *size;
}

// A negative size or count has no price and no meaning to the service:
// it is a typing mistake, and ordering it would fail or bill nonsense.
Parsed<std::int64_t> readCountOption(std::string_view option, const std::string& typed, std::int64_t current) {
    std::int64_t count = current;
    if (!pricing::scanInteger(typed, count)) return current;
    if (count < 0) return std::unexpected(invalidValue(option, typed, "must not be negative"));
    return count;
}

Parsed<std::int64_t> readSizeOption(std::string_view option, const std::string& typed) {
    const std::int64_t size = TRY(readSizeOption(typed));
    if (size < 0) return std::unexpected(invalidValue(option, typed, "must not be negative"));
    return size;
}

std::string tariffHelpLines() {
    return fmt::format("    vCPU:       {}/vCPU/month\n"
                       "    RAM:        {}/GB/month\n"
                       "    Storage:    {}/GB/month\n",
                       formatIDR(pricing::kPricePerVCPU), formatIDR(pricing::kPricePerRAMGB),
                       formatIDR(pricing::kPricePerStorageGB));
}

void applyConfigDefaults(pricing::VPSConfig& config) {
    if (config.vcpu == 0) config.vcpu = pricing::kDefaultVCPU;
    if (config.ramMB == 0) config.ramMB = pricing::kDefaultRAMMB;
    if (config.storageGB == 0) config.storageGB = pricing::kDefaultStorageGB;
    if (config.bandwidthMbps == 0) config.bandwidthMbps = pricing::kDefaultBandwidthMbps;
}

}  // namespace korvel::cli
