/*
 * Turns a VPS's resources into its monthly price using integer arithmetic only.
 */
#include "pricing.hpp"

namespace korvel::sandbox {

std::int64_t monthlyPrice(std::int64_t vcpu, std::int64_t ramMB, std::int64_t storageGB, std::int64_t bandwidthMbps) {
    // RAM rounds up to whole GB, so 1536 MB gives 1 + 1 = 2.
    std::int64_t ramGB = ramMB / 1024 + (ramMB % 1024 > 0 ? 1 : 0);
    if (ramGB < 1) ramGB = 1;
    std::int64_t price = vcpu * 20000 + ramGB * 5000 + storageGB * 1000;
    // At 55 Mbps this adds (35 / 20) × 20000 = 20000, and at 39 Mbps it adds nothing.
    if (bandwidthMbps > 20) price += ((bandwidthMbps - 20) / 20) * 20000;
    return price;
}

}  // namespace korvel::sandbox
