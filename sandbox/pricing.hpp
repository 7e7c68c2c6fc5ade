#pragma once

#include <cstdint>

namespace korvel::sandbox {

// The service's monthly tariff in rupiah: 20000 per vCPU, 5000 per started
// GB of RAM (at least one), 1000 per GB of storage, 20 Mbps included and
// 20000 for each further complete 20 Mbps.
std::int64_t monthlyPrice(std::int64_t vcpu, std::int64_t ramMB, std::int64_t storageGB, std::int64_t bandwidthMbps);

// The smallest amount an upgrade is charged.
constexpr std::int64_t minimumUpgradeCharge = 10000;
// The smallest credit top-up.
constexpr std::int64_t minimumTopup = 50000;
// The monthly price of the custom-domain add-on when a VPS names none.
constexpr std::int64_t defaultCustomDomainPrice = 10000;

}  // namespace korvel::sandbox
