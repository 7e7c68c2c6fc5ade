// The sizes and counts users type, and the price of what they typed.
#include <string>

#include "pricing/pricing.hpp"
#include "targets.hpp"

namespace korvel::fuzz {

void fuzzSizeAndCount(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);

    std::int64_t count = 0;
    if (pricing::scanInteger(text, count)) {
        std::int64_t again = 0;
        require(pricing::scanInteger(std::to_string(count), again) && again == count,
                "a count does not read back from its own digits");
    }

    const auto megabytes = pricing::parseSize(text);
    if (megabytes) {
        require(pricing::parseSize(std::to_string(*megabytes)) == *megabytes,
                "a size in MB does not read back from its own digits");
        const auto inGB = pricing::parseSize(std::to_string(*megabytes) + "G");
        const auto wanted = pricing::checkedMul(*megabytes, pricing::kMBPerGB);
        require(wanted ? inGB && *inGB == *wanted : !inGB, "a size in GB is not 1024 times the size in MB");
    } else {
        require(megabytes.error().text() == "size too large: " + std::string(text), "a size fails otherwise");
    }

    // The price of what was read either fits, item by item and in total,
    // or fails; it never wraps.
    const pricing::VPSConfig config{count, megabytes.value_or(0), count, megabytes.value_or(0)};
    if (const auto price = pricing::monthlyPrice(config)) {
        const __int128 sum = static_cast<__int128>(price->vcpuCost) + price->ramCost + price->storageCost +
                             price->bandwidthCost;
        require(sum == price->total, "the monthly total is not the sum of its items");
        require(price->vcpuCost == static_cast<__int128>(count) * pricing::kPricePerVCPU, "the vCPU cost is off");
    }
}

}  // namespace korvel::fuzz
